# End-to-end tests of the GTK back end, under Xvfb (run ctest inside scripts/e2e-session).
# They serve their own small pages, so the back end is built here once more against a table of
# the fixture pages instead of the browser's own files.
pkg_check_modules(E2E_GTK REQUIRED IMPORTED_TARGET gtk4 webkitgtk-6.0 x11 xscrnsaver libsecret-1)

file(GLOB e2e_gtk_backend_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/gtk/*.cpp)
file(GLOB e2e_gtk_fixture_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/probe.*)
qovi_embed(qovi_e2e_pages qovi::platform::generated embedded_file ${e2e_gtk_fixture_pages})

add_library(qovi_platform_gtk_e2e STATIC ${e2e_gtk_backend_sources}
            ${CMAKE_SOURCE_DIR}/src/platform/assets.cpp ${qovi_e2e_pages_GENERATED})
target_link_libraries(qovi_platform_gtk_e2e PUBLIC qovi_platform PkgConfig::E2E_GTK
                      Threads::Threads)

file(GLOB e2e_gtk_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform_gtk_*.cpp)
add_executable(platform_gtk_e2e ${e2e_gtk_tests})
target_include_directories(platform_gtk_e2e PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(platform_gtk_e2e PRIVATE qovi_platform_gtk_e2e GTest::gtest_main)
# Each test runs in its own process, with its own GTK and WebKit.
gtest_discover_tests(platform_gtk_e2e PROPERTIES LABELS e2e TIMEOUT 180)
