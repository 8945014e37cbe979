# Browsing data: the progress reporter's handshake on real threads (run under TSan too); the
# host logic on the fake back end is in host.cmake.
# Built from the sources themselves, so that it needs nothing of the application.
set(reporter_dir ${CMAKE_SOURCE_DIR}/src/data)
add_executable(download_reporter_tests ${CMAKE_CURRENT_SOURCE_DIR}/download_reporter_tsan.cpp
                                       ${reporter_dir}/dl_state.cpp
                                       ${reporter_dir}/download_progress.cpp)
target_include_directories(download_reporter_tests PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(download_reporter_tests PRIVATE nlohmann_json::nlohmann_json Threads::Threads
                                                      GTest::gtest_main)
if(QOVI_SANITIZE STREQUAL "thread")
  set(reporter_label tsan)
else()
  set(reporter_label unit)
endif()
gtest_discover_tests(download_reporter_tests PROPERTIES LABELS ${reporter_label} DISCOVERY_TIMEOUT 30)
