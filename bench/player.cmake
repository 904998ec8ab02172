# Preview player: open to first picture, seek to new picture, 1080p playback, CPU while paused.
add_executable(bench_player ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp)
target_link_libraries(bench_player PRIVATE vantoro_player PkgConfig::FFMPEG Threads::Threads)
