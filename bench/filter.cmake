# The filter engine's benchmark: build, image, and check times over a request corpus.
# Corpora: node bench/filter_gen_requests.mjs LIST... > requests.json (from the rules), or
#          node bench/filter_page_requests.mjs > pages.json (traffic shaped like real pages).
# Side by side with a JavaScript engine (installed into bench/node_modules on first use):
#   node bench/filter_node_compare.mjs --bench build/bench/filter_bench --requests pages.json \
#     --lists easylist.txt easyprivacy.txt [--disagreements]
add_executable(filter_bench ${CMAKE_CURRENT_LIST_DIR}/filter_bench.cpp
                            ${CMAKE_SOURCE_DIR}/src/protection/kid_state.cpp
                            ${CMAKE_SOURCE_DIR}/src/protection/kid_seeds.cpp)
target_include_directories(filter_bench PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(filter_bench PRIVATE qovi_filter qovi_filter_corpus nlohmann_json::nlohmann_json)
