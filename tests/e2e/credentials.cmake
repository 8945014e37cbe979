# The credential store against gnome-keyring, in a private D-Bus session with a throwaway
# keyring (with_keyring.sh), and with no session bus at all.
pkg_check_modules(E2E_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
add_executable(credentials_e2e_tests credentials_e2e_test.cpp
               ${CMAKE_SOURCE_DIR}/src/platform/gtk/secret_credentials.cpp)
target_include_directories(credentials_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(credentials_e2e_tests PRIVATE PkgConfig::E2E_SECRET GTest::gtest_main)
add_test(NAME credentials_e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_keyring.sh
                                      $<TARGET_FILE:credentials_e2e_tests> --gtest_filter=-NoService*)
add_test(NAME credentials_no_service_e2e COMMAND $<TARGET_FILE:credentials_e2e_tests>
                                                 --gtest_filter=NoService*)
set_tests_properties(credentials_no_service_e2e PROPERTIES
                     ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/qovi-no-bus")
set_tests_properties(credentials_e2e credentials_no_service_e2e PROPERTIES LABELS e2e TIMEOUT 120)
