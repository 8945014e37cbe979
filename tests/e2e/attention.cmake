# The red alert on the real desktop, from a seeded measure file.
if(TARGET qovi_platform_gtk AND TARGET qovi_core)
  add_executable(attention_e2e_tests attention_e2e_test.cpp)
  target_include_directories(attention_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
  target_link_libraries(attention_e2e_tests PRIVATE qovi_e2e_support)
  add_test(NAME attention_e2e COMMAND attention_e2e_tests)
  set_tests_properties(attention_e2e PROPERTIES LABELS e2e TIMEOUT 300)
endif()
