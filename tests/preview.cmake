# Preview player and snapshot tests. Sound goes to SDL's dummy driver: tests never play sounds.
find_package(ZLIB REQUIRED)
file(GLOB preview_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/preview_*.cpp)
add_executable(test_preview ${preview_test_sources})
target_link_libraries(test_preview PRIVATE vantoro_preview vantoro_player vantoro_test_media PkgConfig::FFMPEG
  ZLIB::ZLIB GTest::gtest_main)
# The player decodes with FFmpeg's frame threads, as the engine does; the
# sanitizer's options go in as a modification (a second ENVIRONMENT value would
# be cut off on its way through the test discovery).
set(preview_test_properties ENVIRONMENT "SDL_AUDIODRIVER=dummy" TIMEOUT 300 LABELS sanitized)
if(VANTORO_SANITIZE MATCHES "thread")
  list(APPEND preview_test_properties ENVIRONMENT_MODIFICATION
       "TSAN_OPTIONS=set:halt_on_error=1 suppressions=${CMAKE_CURRENT_LIST_DIR}/engine_tsan.supp")
endif()
gtest_discover_tests(test_preview DISCOVERY_TIMEOUT 60 PROPERTIES ${preview_test_properties})
