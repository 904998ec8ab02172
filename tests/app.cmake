# Window tests: offscreen, with fake desktop services; the real ones are not
# in vantoro_app and cannot be reached from here.
if(TARGET vantoro_app)
  add_executable(test_app
    ${CMAKE_CURRENT_LIST_DIR}/app_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_main.cpp)
  target_link_libraries(test_app PRIVATE vantoro_app vantoro_test_fakes GTest::gtest)
  gtest_discover_tests(test_app
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 30)
endif()
