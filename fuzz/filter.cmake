# The filter engine's line parser and matcher, under libFuzzer.
add_executable(filter_fuzz ${CMAKE_CURRENT_LIST_DIR}/filter_fuzz.cpp)
target_link_libraries(filter_fuzz PRIVATE qovi_filter)
target_compile_options(filter_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(filter_fuzz PRIVATE -fsanitize=fuzzer)
add_test(NAME filter_fuzz
         COMMAND filter_fuzz -runs=200000 -max_len=512 ${CMAKE_CURRENT_LIST_DIR}/filter_corpus)
set_tests_properties(filter_fuzz PROPERTIES LABELS fuzz)
