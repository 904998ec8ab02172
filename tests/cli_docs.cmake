# The manual pages and the shell completion against the programs they describe.
add_test(NAME CliDocs.PagesAndCompletionCoverEveryCommandAndOption
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/cli_docs_test.sh
          $<TARGET_FILE:vantoro-cli> ${PROJECT_BINARY_DIR}/dist/man
          ${PROJECT_SOURCE_DIR}/dist/vantoro-cli.bash-completion ${PROJECT_VERSION}
          $<$<TARGET_EXISTS:vantoro>:$<TARGET_FILE:vantoro>>)
