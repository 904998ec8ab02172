# The main window adding 100 short files (offscreen, fake desktop services).
if(benchmark_FOUND AND TARGET vantoro_app AND TARGET vantoro_test_media)
  add_executable(bench_app_joblist ${CMAKE_CURRENT_LIST_DIR}/app_joblist_bench.cpp)
  target_include_directories(bench_app_joblist PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_app_joblist PRIVATE vantoro_app vantoro_test_media benchmark::benchmark)
endif()
