# The credential store against the session's throwaway gnome-keyring, and with no session bus.
pkg_check_modules(E2E_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
add_executable(credentials_e2e_tests credentials_e2e_test.cpp
               ${CMAKE_SOURCE_DIR}/src/platform/gtk/secret_credentials.cpp)
target_include_directories(credentials_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/src
                                                         ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(credentials_e2e_tests PRIVATE PkgConfig::E2E_SECRET GTest::gtest)
add_test(NAME credentials_e2e COMMAND credentials_e2e_tests --gtest_filter=-NoService*)
add_test(NAME credentials_no_service_e2e COMMAND credentials_e2e_tests --gtest_filter=NoService*)
set_tests_properties(credentials_no_service_e2e PROPERTIES
                     ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/qovi-no-bus")
set_tests_properties(credentials_e2e credentials_no_service_e2e PROPERTIES LABELS e2e TIMEOUT 120)
