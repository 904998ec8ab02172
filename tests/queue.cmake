# What the batch keeps and tells around its tasks: the saved job list, the
# overall progress, the size estimates and the failure summary.
add_executable(test_queue
  ${CMAKE_CURRENT_LIST_DIR}/overall_progress_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/failure_summary_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/free_space_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queue_file_test.cpp)
target_link_libraries(test_queue PRIVATE vantoro_convert vantoro_queue_file GTest::gtest_main)
gtest_discover_tests(test_queue PROPERTIES LABELS sanitized)
