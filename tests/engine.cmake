# Engine tests and the shared media fixtures other test executables may reuse.
add_library(vantoro_test_media STATIC ${CMAKE_CURRENT_LIST_DIR}/media_fixtures.cpp)
target_include_directories(vantoro_test_media PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/engine)
target_link_libraries(vantoro_test_media PUBLIC PkgConfig::FFMPEG)

file(GLOB engine_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/engine_*.cpp)
add_executable(test_engine ${engine_test_sources})
target_link_libraries(test_engine PRIVATE vantoro_engine vantoro_test_media GTest::gtest_main)
if(TARGET vantoro_convert)
  target_link_libraries(test_engine PRIVATE vantoro_convert)
  target_compile_definitions(test_engine PRIVATE VANTORO_HAVE_CATALOGUE=1)
endif()
# Label "sanitized": run again under the sanitizers by scripts/test.sh.
set(engine_test_properties TIMEOUT 900 LABELS sanitized)
if(VANTORO_SANITIZE MATCHES "thread")
  list(APPEND engine_test_properties ENVIRONMENT
       "TSAN_OPTIONS=halt_on_error=1 suppressions=${CMAKE_CURRENT_LIST_DIR}/engine_tsan.supp")
elseif(VANTORO_SANITIZE MATCHES "address")
  list(APPEND engine_test_properties ENVIRONMENT
       "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/engine_lsan.supp")
endif()
gtest_discover_tests(test_engine DISCOVERY_TIMEOUT 60 PROPERTIES ${engine_test_properties})
