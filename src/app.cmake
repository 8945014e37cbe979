# The browser: platform layer, embedded files, host modules and the program.
pkg_check_modules(GTK4 REQUIRED IMPORTED_TARGET gtk4)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xscrnsaver)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

set(QOVI_SRC ${CMAKE_CURRENT_SOURCE_DIR})

# Embeds files as named byte strings; the generated source is rebuilt when a file changes.
function(qovi_embed target namespace function)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNAMESPACE=${namespace} -DFUNCTION=${function}
            "-DFILES=${ARGN}" -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "Embedding files for ${target}"
    VERBATIM)
  set(${target}_GENERATED ${out} PARENT_SCOPE)
endfunction()

add_library(qovi_platform STATIC ${QOVI_SRC}/platform/permission_set.cpp)
target_include_directories(qovi_platform PUBLIC ${QOVI_SRC})
target_link_libraries(qovi_platform PUBLIC nlohmann_json::nlohmann_json)

file(GLOB QOVI_FRONTEND_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frontend/*)
qovi_embed(qovi_assets qovi::platform::generated embedded_file ${QOVI_FRONTEND_FILES})
add_library(qovi_assets STATIC ${QOVI_SRC}/platform/assets.cpp ${qovi_assets_GENERATED})
target_link_libraries(qovi_assets PUBLIC qovi_platform)

file(GLOB QOVI_SCRIPT_FILES CONFIGURE_DEPENDS ${QOVI_SRC}/*/scripts/*.js)
qovi_embed(qovi_scripts qovi::shell::generated script_file ${QOVI_SCRIPT_FILES})

file(GLOB QOVI_FAKE_SOURCES CONFIGURE_DEPENDS ${QOVI_SRC}/platform/fake/*.cpp)
add_library(qovi_platform_fake STATIC ${QOVI_FAKE_SOURCES})
target_link_libraries(qovi_platform_fake PUBLIC qovi_platform)

# Host modules talk to the platform interfaces only.
set(QOVI_HOST_SOURCES "")
foreach(dir app shell attention protection data)
  file(GLOB dir_sources CONFIGURE_DEPENDS ${QOVI_SRC}/${dir}/*.cpp)
  list(APPEND QOVI_HOST_SOURCES ${dir_sources})
endforeach()
add_library(qovi_host STATIC ${QOVI_HOST_SOURCES} ${qovi_scripts_GENERATED})
# GCC 12 reports variants inside a Result as maybe-uninitialized where they are not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${QOVI_SRC}/app/arg_decoder.cpp PROPERTIES
                              COMPILE_OPTIONS -Wno-maybe-uninitialized)
endif()
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(ZLIB REQUIRED)
target_link_libraries(qovi_host PUBLIC qovi_platform qovi_url qovi_core qovi_filter PkgConfig::SQLITE3
                                       PkgConfig::CURL ZLIB::ZLIB Threads::Threads)

file(GLOB QOVI_GTK_SOURCES CONFIGURE_DEPENDS ${QOVI_SRC}/platform/gtk/*.cpp)
if(NOT QOVI_GTK_SOURCES)
  message(WARNING "no GTK back end sources yet: the program is not built")
  return()
endif()
add_library(qovi_platform_gtk STATIC ${QOVI_GTK_SOURCES})
target_link_libraries(qovi_platform_gtk PUBLIC qovi_platform qovi_assets
                      PkgConfig::GTK4 PkgConfig::WEBKIT PkgConfig::X11 PkgConfig::LIBSECRET
                      Threads::Threads)

add_executable(qovi-browser ${QOVI_SRC}/main.cpp)
target_link_libraries(qovi-browser PRIVATE qovi_host qovi_platform_gtk)
set_target_properties(qovi-browser PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The web-process extension: WebKit loads it into each web process to filter sub-resources.
pkg_check_modules(WEBEXT REQUIRED IMPORTED_TARGET webkitgtk-web-process-extension-6.0)
set_target_properties(qovi_filter qovi_url PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(qovi_request_policy STATIC ${QOVI_SRC}/platform/webext/request_policy.cpp)
set_target_properties(qovi_request_policy PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(qovi_request_policy PUBLIC qovi_filter)
add_library(qovi-webext MODULE ${QOVI_SRC}/platform/webext/extension.cpp)
target_link_libraries(qovi-webext PRIVATE qovi_request_policy PkgConfig::WEBEXT)
set_target_properties(qovi-webext PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/webext
                      CXX_VISIBILITY_PRESET hidden)
add_dependencies(qovi-browser qovi-webext)
install(TARGETS qovi-browser RUNTIME DESTINATION bin)
install(TARGETS qovi-webext LIBRARY DESTINATION lib/qovi-browser/webext)
