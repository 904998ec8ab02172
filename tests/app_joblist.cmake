# The main window's job list: adding files through the real engine with
# generated media, the rows, choices per row, editing, renaming and drops.
if(TARGET vantoro_app)  # vantoro_test_media comes from engine.cmake
  add_executable(test_app_joblist
    ${CMAKE_CURRENT_LIST_DIR}/app_joblist_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_rows_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_main.cpp)
  target_include_directories(test_app_joblist PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  find_package(Qt6 REQUIRED COMPONENTS Test)  # mouse clicks with Shift and Ctrl, keys through the shortcuts
  target_link_libraries(test_app_joblist PRIVATE vantoro_app vantoro_test_media GTest::gtest Qt6::Test)
  gtest_discover_tests(test_app_joblist
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 30)
endif()
