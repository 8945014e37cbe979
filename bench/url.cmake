# The URL list comes from the fixture filter lists and WPT data, written at build time.
set(url_bench_list ${CMAKE_CURRENT_BINARY_DIR}/url_bench_list.txt)
add_custom_command(
  OUTPUT ${url_bench_list}
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/url_make_list.py ${QOVI_FIXTURES_DIR} ${url_bench_list}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/url_make_list.py
  COMMENT "Writing the URL benchmark list")
add_custom_target(url_bench_list DEPENDS ${url_bench_list})

add_executable(url_bench ${CMAKE_CURRENT_LIST_DIR}/url_bench.cpp)
add_dependencies(url_bench url_bench_list)
target_link_libraries(url_bench PRIVATE qovi_url)
target_compile_definitions(url_bench PRIVATE QOVI_URL_BENCH_LIST="${url_bench_list}")
