# The main window's preview group with the real player over generated clips,
# offscreen; its sound goes to SDL's dummy driver, so tests never play sounds.
if(TARGET vantoro_app)
  add_executable(test_app_preview
    ${CMAKE_CURRENT_LIST_DIR}/app_preview_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_main.cpp)
  target_link_libraries(test_app_preview PRIVATE vantoro_app vantoro_test_media GTest::gtest)
  gtest_discover_tests(test_app_preview
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy" TIMEOUT 120
    DISCOVERY_TIMEOUT 30)
endif()
