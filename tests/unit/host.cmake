# Host logic on the fake back end: one test program per module.
if(QOVI_BUILD_APP)
  foreach(module app shell data protection)
    file(GLOB module_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${module}_*_test.cpp)
    if(module_tests)
      add_executable(${module}_tests ${module_tests} ${CMAKE_CURRENT_SOURCE_DIR}/host_fixture.cpp)
      target_include_directories(${module}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
      target_compile_definitions(${module}_tests PRIVATE QOVI_UNIT_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
      target_link_libraries(${module}_tests PRIVATE qovi_host qovi_platform_fake qovi_assets GTest::gtest_main
                                                    GTest::gmock)
      gtest_discover_tests(${module}_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
    endif()
  endforeach()
  # The web-process extension's decisions, apart from WebKit.
  # The list download's loopback HTTPS server.
  find_package(OpenSSL REQUIRED)
  find_package(ZLIB REQUIRED)
  target_link_libraries(protection_tests PRIVATE qovi_request_policy OpenSSL::SSL ZLIB::ZLIB)
  target_include_directories(protection_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
