# The filter engine's line parser and matcher, under libFuzzer.
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
qovi_fuzzing_copy(qovi_filter qovi_filter_fuzzing)
target_link_libraries(qovi_filter_fuzzing PUBLIC PkgConfig::RE2 PRIVATE PkgConfig::PSL qovi_url)

add_executable(filter_fuzz ${CMAKE_CURRENT_LIST_DIR}/filter_fuzz.cpp)
target_link_libraries(filter_fuzz PRIVATE qovi_filter_fuzzing)
target_compile_options(filter_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(filter_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
# New inputs go to the build's own folder; the seeds in the tree are only read.
set(filter_corpus ${CMAKE_CURRENT_BINARY_DIR}/filter_corpus)
file(MAKE_DIRECTORY ${filter_corpus})
add_test(NAME filter_fuzz
         COMMAND filter_fuzz -runs=200000 -max_total_time=30 -max_len=512 ${filter_corpus}
                 ${CMAKE_CURRENT_LIST_DIR}/filter_corpus)
set_tests_properties(filter_fuzz PROPERTIES LABELS fuzz TIMEOUT 600)
