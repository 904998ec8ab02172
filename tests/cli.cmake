# vantoro-cli run as its own process, as a user runs it.
if(TARGET vantoro-cli)
  add_executable(test_cli ${CMAKE_CURRENT_LIST_DIR}/cli_test.cpp)
  target_link_libraries(test_cli PRIVATE vantoro_engine vantoro_test_media GTest::gtest_main util nlohmann_json::nlohmann_json)
  target_compile_definitions(test_cli PRIVATE VANTORO_CLI_PATH="$<TARGET_FILE:vantoro-cli>")
  add_dependencies(test_cli vantoro-cli)
  gtest_discover_tests(test_cli DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS sanitized)

  # Its pieces without a process: the parts of files asked for, the terminal display.
  add_executable(test_cli_parts ${CMAKE_CURRENT_LIST_DIR}/cli_parts_test.cpp)
  target_link_libraries(test_cli_parts PRIVATE vantoro_cli GTest::gtest_main)
  gtest_discover_tests(test_cli_parts DISCOVERY_TIMEOUT 60 PROPERTIES LABELS sanitized)
endif()
