# Preview player and snapshot tests. Sound goes to SDL's dummy driver: tests never play sounds.
find_package(ZLIB REQUIRED)
file(GLOB preview_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/preview_*.cpp)
add_executable(test_preview ${preview_test_sources})
target_link_libraries(test_preview PRIVATE vantoro_preview vantoro_player vantoro_test_media PkgConfig::FFMPEG
  ZLIB::ZLIB GTest::gtest_main)
gtest_discover_tests(test_preview DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy" TIMEOUT 300)
