# The bookmark scan over a fake home with 20,000 Chromium and 20,000 Firefox bookmarks.
if(TARGET qovi_host)
  add_executable(import_bench ${CMAKE_CURRENT_LIST_DIR}/import_bench.cpp)
  target_link_libraries(import_bench PRIVATE qovi_host)
endif()
