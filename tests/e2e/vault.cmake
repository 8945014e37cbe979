# The vault in the real browser, against the session's throwaway gnome-keyring.
if(TARGET qovi_platform_gtk)
  add_executable(vault_e2e_tests vault_e2e_test.cpp)
  target_link_libraries(vault_e2e_tests PRIVATE qovi_e2e_support)
  add_test(NAME vault_e2e COMMAND vault_e2e_tests)
  set_tests_properties(vault_e2e PROPERTIES LABELS e2e TIMEOUT 300)
endif()
