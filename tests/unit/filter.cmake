# The filter engine: rule syntax table, fixture lists, image round trip.
add_executable(filter_tests
  ${CMAKE_CURRENT_LIST_DIR}/filter_conformance_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter_host_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter_lists_test.cpp
)
target_link_libraries(filter_tests PRIVATE qovi_filter GTest::gtest_main)
target_compile_definitions(filter_tests PRIVATE QOVI_FIXTURES_DIR="${QOVI_FIXTURES_DIR}")
gtest_discover_tests(filter_tests PROPERTIES LABELS unit)

# Long lists are parsed on several threads: those tests again in a -DQOVI_SANITIZE=thread build.
add_test(NAME filter_parse_threads
         COMMAND filter_tests --gtest_filter=FilterSetPieces.*:FixtureLists.*)
set_tests_properties(filter_parse_threads PROPERTIES LABELS tsan)
