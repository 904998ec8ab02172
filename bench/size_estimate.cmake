# The estimated output sizes against the real ones (bench/size_estimate_bench.sh).
if(TARGET vantoro_convert)
  add_executable(bench_size_estimate ${CMAKE_CURRENT_LIST_DIR}/size_estimate_bench.cpp)
  target_link_libraries(bench_size_estimate PRIVATE vantoro_convert vantoro_engine)
endif()
