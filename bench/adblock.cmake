# Start-up cost of ad blocking: the engine built from the cached lists, or its cached image loaded.
if(TARGET qovi_host)
  find_package(benchmark REQUIRED)
  add_executable(adblock_startup_bench ${CMAKE_CURRENT_LIST_DIR}/adblock_startup_bench.cpp)
  target_link_libraries(adblock_startup_bench PRIVATE qovi_host benchmark::benchmark)
endif()
