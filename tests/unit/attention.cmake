# The attention monitor on the fake back end, and its loop under ThreadSanitizer.
if(QOVI_BUILD_APP AND TARGET qovi_core)
  file(GLOB attention_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/attention_*_test.cpp)
  list(FILTER attention_tests EXCLUDE REGEX "attention_concurrency_test")
  add_executable(attention_tests ${attention_tests} ${CMAKE_CURRENT_SOURCE_DIR}/host_fixture.cpp)
  target_include_directories(attention_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(attention_tests PRIVATE qovi_host qovi_platform_fake GTest::gtest_main)
  gtest_discover_tests(attention_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)

  # The loop thread against the commands; run it in a -DQOVI_SANITIZE=thread build.
  add_executable(attention_concurrency_test
                 ${CMAKE_CURRENT_SOURCE_DIR}/attention_concurrency_test.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/host_fixture.cpp)
  target_include_directories(attention_concurrency_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(attention_concurrency_test PRIVATE qovi_host qovi_platform_fake
                        GTest::gtest_main)
  add_test(NAME attention_concurrency COMMAND attention_concurrency_test)
  set_tests_properties(attention_concurrency PROPERTIES LABELS "unit;tsan")
endif()
