# One attention tick on a heavy and a typical user's 36 days, and one sampling pass.
if(QOVI_BUILD_APP AND TARGET qovi_core)
  find_package(benchmark REQUIRED)
  add_executable(attention_bench ${CMAKE_CURRENT_LIST_DIR}/attention_bench.cpp)
  target_include_directories(attention_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
  target_link_libraries(attention_bench PRIVATE qovi_host qovi_platform_fake benchmark::benchmark)
endif()
