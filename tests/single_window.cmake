# One window per user: the hand-off in one process and between processes; the
# second start of the latter is the real program.
if(TARGET vantoro)
  add_executable(test_single_window ${CMAKE_CURRENT_LIST_DIR}/single_window_test.cpp)
  target_include_directories(test_single_window PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(test_single_window PRIVATE vantoro_app vantoro_test_media GTest::gtest)
  target_compile_definitions(test_single_window PRIVATE VANTORO_PROGRAM="$<TARGET_FILE:vantoro>")
  add_dependencies(test_single_window vantoro)
  gtest_discover_tests(test_single_window
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 30)
endif()
