# The window around a batch: the saved list across a kill (the first run is
# this program in a process of its own), the overall line, the failure
# summary, the estimates, the part of a file and the choice of tracks, against
# the fake engine.
if(TARGET vantoro_app)
  add_executable(test_app_queue ${CMAKE_CURRENT_LIST_DIR}/app_queue_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app_tracks_test.cpp)
  target_include_directories(test_app_queue PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(test_app_queue PRIVATE vantoro_app vantoro_test_media vantoro_test_fakes GTest::gtest)
  gtest_discover_tests(test_app_queue
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 30)
endif()
