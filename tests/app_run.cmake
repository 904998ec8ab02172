# The conversion run of the main window: the real engine converts generated
# clips; dialogs and the desktop are fakes.
if(TARGET vantoro_app)  # vantoro_test_media comes from engine.cmake
  add_executable(test_app_run
    ${CMAKE_CURRENT_LIST_DIR}/app_run_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_desktop_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/faces_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_main.cpp)
  target_include_directories(test_app_run PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(test_app_run PRIVATE vantoro_app vantoro_test_media vantoro_test_fakes GTest::gtest)
  # Both faces of the session: the window here, the command line as its own program.
  target_compile_definitions(test_app_run PRIVATE VANTORO_CLI_PATH="$<TARGET_FILE:vantoro-cli>")
  add_dependencies(test_app_run vantoro-cli)
  gtest_discover_tests(test_app_run
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 30)
endif()
