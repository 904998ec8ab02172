if(benchmark_FOUND AND TARGET vantoro_test_media)
  add_executable(bench_add_files ${CMAKE_CURRENT_LIST_DIR}/add_files_bench.cpp)
  target_link_libraries(bench_add_files PRIVATE vantoro_convert vantoro_engine vantoro_test_media benchmark::benchmark)
endif()
