# The main window's preview with the real player: first picture, seek, playing, snapshots.
if(TARGET vantoro_app AND TARGET vantoro_test_media)
  add_executable(bench_app_preview ${CMAKE_CURRENT_LIST_DIR}/app_preview_bench.cpp)
  target_include_directories(bench_app_preview PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_app_preview PRIVATE vantoro_app vantoro_test_media)
endif()
