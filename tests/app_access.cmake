# What a screen reader and a Chinese desktop get from the main window: the
# accessibility tree of the overall line and the rows, Qt's own texts in
# Chinese, the platform's file dialogs and the part dialog beside the preview.
if(TARGET vantoro_app)
  add_executable(test_app_access ${CMAKE_CURRENT_LIST_DIR}/app_access_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app_main.cpp)
  target_include_directories(test_app_access PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(test_app_access PRIVATE vantoro_app vantoro_test_media vantoro_test_fakes GTest::gtest)
  gtest_discover_tests(test_app_access
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 30)
endif()
