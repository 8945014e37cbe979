# Kids mode in the real browser, its PIN in the session's throwaway gnome-keyring.
if(TARGET qovi_e2e_support)
  add_executable(kids_e2e_tests kids_e2e_test.cpp)
  target_link_libraries(kids_e2e_tests PRIVATE qovi_e2e_support)
  add_test(NAME kids_e2e COMMAND kids_e2e_tests)
  set_tests_properties(kids_e2e PROPERTIES LABELS e2e TIMEOUT 300)
endif()
