# The filter engine: rule syntax table, fixture lists, image round trip.
add_executable(filter_tests
  ${CMAKE_CURRENT_LIST_DIR}/filter_conformance_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter_lists_test.cpp
)
target_link_libraries(filter_tests PRIVATE qovi_filter GTest::gtest_main)
target_compile_definitions(filter_tests PRIVATE QOVI_FIXTURES_DIR="${QOVI_FIXTURES_DIR}")
gtest_discover_tests(filter_tests PROPERTIES LABELS unit)
