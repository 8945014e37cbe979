# The browser in the test process, under the desktop scripts/e2e-session provides.
if(TARGET qovi_platform_gtk)
  add_executable(browser_e2e_tests browser_e2e_test.cpp support/browser_harness.cpp
                                   support/loopback_server.cpp)
  target_include_directories(browser_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(browser_e2e_tests PRIVATE qovi_host qovi_platform_gtk GTest::gtest)
  add_test(NAME browser_e2e COMMAND browser_e2e_tests)
  set_tests_properties(browser_e2e PROPERTIES LABELS e2e TIMEOUT 300)
endif()

if(TARGET qovi-browser)
  add_test(NAME program_e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/program_e2e.sh
                                    $<TARGET_FILE:qovi-browser>)
  set_tests_properties(program_e2e PROPERTIES LABELS e2e TIMEOUT 120)
endif()
