# The browser in the test process, under the desktop scripts/e2e-session provides.
if(TARGET qovi_platform_gtk)
  add_library(qovi_e2e_support STATIC support/browser_harness.cpp)
  target_include_directories(qovi_e2e_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(qovi_e2e_support PUBLIC qovi_host qovi_platform_gtk GTest::gtest)
  # The web-process extension is looked for beside the program: one link for all of them, made
  # at configure time, since links made after each build raced in a parallel build.
  file(CREATE_LINK ${CMAKE_BINARY_DIR}/webext ${CMAKE_CURRENT_BINARY_DIR}/webext SYMBOLIC)
  # One browser per test program: GTK starts once per process.
  foreach(name browser chrome security exit popups usage downloads window_focus import adblock adblock_stall favorites)
    add_executable(${name}_e2e_tests ${name}_e2e_test.cpp)
    target_link_libraries(${name}_e2e_tests PRIVATE qovi_e2e_support)
    add_test(NAME ${name}_e2e COMMAND ${name}_e2e_tests)
    set_tests_properties(${name}_e2e PROPERTIES LABELS e2e TIMEOUT 300)
    add_dependencies(${name}_e2e_tests qovi-webext)
  endforeach()
  # Stalled list servers: the test authority and TLS server shared with the unit tests.
  find_package(OpenSSL REQUIRED)
  target_include_directories(adblock_stall_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(adblock_stall_e2e_tests PRIVATE OpenSSL::SSL)
endif()

if(TARGET qovi-browser)
  # Starts the program itself, once per fresh profile.
  add_executable(first_start_e2e_tests first_start_e2e_test.cpp)
  target_include_directories(first_start_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(first_start_e2e_tests PRIVATE GTest::gtest Threads::Threads)
  add_test(NAME first_start_e2e COMMAND first_start_e2e_tests $<TARGET_FILE:qovi-browser>)
  set_tests_properties(first_start_e2e PROPERTIES LABELS e2e TIMEOUT 300)

  add_test(NAME program_e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/program_e2e.sh
                                    $<TARGET_FILE:qovi-browser>)
  set_tests_properties(program_e2e PROPERTIES LABELS e2e TIMEOUT 120)
  add_test(NAME welcome_e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/welcome_e2e.sh
                                    $<TARGET_FILE:qovi-browser>)
  set_tests_properties(welcome_e2e PROPERTIES LABELS e2e TIMEOUT 180)
endif()
