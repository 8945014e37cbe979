add_executable(url_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/url_wpt_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_browser_test.cpp
)
target_link_libraries(url_unit_tests PRIVATE qovi_url GTest::gtest_main nlohmann_json::nlohmann_json)
target_compile_definitions(url_unit_tests PRIVATE QOVI_FIXTURES_DIR="${QOVI_FIXTURES_DIR}")
gtest_discover_tests(url_unit_tests PROPERTIES LABELS unit)
