# The fake engine, for the tests of what drives the engine.
add_library(vantoro_test_fakes STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_engine.cpp)
target_include_directories(vantoro_test_fakes PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vantoro_test_fakes PUBLIC vantoro_convert)

add_executable(test_foundation
  ${CMAKE_CURRENT_LIST_DIR}/catalogue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/naming_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clip_range_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start_plan_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_bridge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_run_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_states_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_edit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/track_rows_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_messages_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/track_choice_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_session_test.cpp)
target_link_libraries(test_foundation PRIVATE vantoro_cli vantoro_test_fakes GTest::gtest_main)
gtest_discover_tests(test_foundation PROPERTIES LABELS sanitized)
