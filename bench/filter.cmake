# The filter engine's benchmark: build, image, and check times over a request corpus.
# Corpus: node bench/filter_gen_requests.mjs LIST... > requests.json
add_executable(filter_bench ${CMAKE_CURRENT_LIST_DIR}/filter_bench.cpp)
target_link_libraries(filter_bench PRIVATE qovi_filter nlohmann_json::nlohmann_json)
