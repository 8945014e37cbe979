# Start-up cost of ad blocking: the engine built from the cached lists, or its cached image loaded.
if(TARGET qovi_host)
  find_package(benchmark REQUIRED)
  add_executable(adblock_startup_bench ${CMAKE_CURRENT_LIST_DIR}/adblock_startup_bench.cpp)
  target_link_libraries(adblock_startup_bench PRIVATE qovi_host benchmark::benchmark)
endif()

# The page benchmark runs the real browser: it needs the test desktop (scripts/e2e-session).
if(TARGET qovi_e2e_support)
  add_executable(page_block_bench ${CMAKE_CURRENT_LIST_DIR}/page_block_bench.cpp)
  target_link_libraries(page_block_bench PRIVATE qovi_e2e_support)
  target_compile_definitions(page_block_bench PRIVATE QOVI_FIXTURES_DIR="${QOVI_FIXTURES_DIR}")
  add_custom_command(TARGET page_block_bench POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E create_symlink ${CMAKE_BINARY_DIR}/webext
                             ${CMAKE_CURRENT_BINARY_DIR}/webext)
  add_dependencies(page_block_bench qovi-webext)
endif()
