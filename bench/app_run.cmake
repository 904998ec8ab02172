# The main window converting 19 rows at once: event-loop stalls and Stop's time.
if(TARGET vantoro_app AND TARGET vantoro_test_media)
  add_executable(bench_app_run ${CMAKE_CURRENT_LIST_DIR}/app_run_bench.cpp)
  target_include_directories(bench_app_run PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_app_run PRIVATE vantoro_app vantoro_test_media)
endif()
