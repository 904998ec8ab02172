# The desktop services that can be checked without a desktop: the dock's
# progress signal and the notification at the end of a batch, on a session bus
# of the test's own.
if(TARGET vantoro_launcher_entry)
  add_executable(test_platform ${CMAKE_CURRENT_LIST_DIR}/launcher_entry_test.cpp ${CMAKE_CURRENT_LIST_DIR}/notification_test.cpp)
  set_target_properties(test_platform PROPERTIES AUTOMOC ON)
  target_link_libraries(test_platform PRIVATE vantoro_launcher_entry GTest::gtest)
  gtest_discover_tests(test_platform DISCOVERY_TIMEOUT 30)
endif()
