# The URL parser under libFuzzer.
find_package(ICU REQUIRED COMPONENTS uc i18n)
qovi_fuzzing_copy(qovi_url qovi_url_fuzzing)
target_link_libraries(qovi_url_fuzzing PRIVATE ICU::uc ICU::i18n)

add_executable(url_parse_fuzz ${CMAKE_CURRENT_LIST_DIR}/url_parse_fuzz.cpp)
target_compile_options(url_parse_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(url_parse_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(url_parse_fuzz PRIVATE qovi_url_fuzzing)

# A small seed corpus written at configure time: one URL of each kind.
set(url_corpus ${CMAKE_CURRENT_BINARY_DIR}/url_corpus)
set(url_seeds
  "https://user:pw@www.exemple.fr:8443/a/../b/./c?q=a+b&r=%25#frag"
  "http://0x7f.1/"
  "http://[::ffff:192.168.0.1]:80/"
  "file:///C:/dossier/../fichier.txt"
  "file://localhost/etc"
  "sc://h\\u00e9te:1/p%2e%2E/"
  "data:text/plain,a b ?x"
  "../../x?y#z"
  "//exemple.fr/chemin"
  "https://xn--caf-dma.fr/\\u00e9"
  "https://caf\\u00e9.exemple/"
  "a=1&b=%zz&&c+d=e")
file(MAKE_DIRECTORY ${url_corpus})
set(i 0)
foreach(seed ${url_seeds})
  string(REPLACE "\\u00e9" "é" seed "${seed}")
  file(WRITE ${url_corpus}/seed${i} "${seed}")
  math(EXPR i "${i} + 1")
endforeach()

add_test(NAME url_parse_fuzz COMMAND url_parse_fuzz -runs=200000 -max_len=256 ${url_corpus})
set_tests_properties(url_parse_fuzz PROPERTIES LABELS fuzz)
