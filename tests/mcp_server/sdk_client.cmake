# The official MCP SDK client (npm) drives quirn-mcp over stdio. The client
# is installed into the build folder from the committed lock file by the setup
# test below (the same hook scripts/test runs), so plain ctest works too.
find_program(QUIRN_NODE node)
set(mcp_client_dir ${CMAKE_CURRENT_BINARY_DIR}/client)
foreach(f common.mjs stdio_client.mjs odd_arguments.mjs)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/client/${f} ${mcp_client_dir}/${f} COPYONLY)
endforeach()

if(NOT QUIRN_NODE)
  add_test(NAME mcp_sdk_client_needs_node
           COMMAND ${CMAKE_COMMAND} -E echo "node was not found: run scripts/install-deps")
  set_tests_properties(mcp_sdk_client_needs_node PROPERTIES LABELS mcp_server WILL_FAIL ON)
elseif(TARGET mcp-seed-store)
  add_test(NAME mcp_sdk_client_install
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/test.d/mcp_server.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(mcp_sdk_client_install PROPERTIES LABELS mcp_server
                       FIXTURES_SETUP mcp_sdk_client)
  # script name and filler conversations in its database
  foreach(run "stdio_client;0" "odd_arguments;120")
    list(GET run 0 script)
    list(GET run 1 fillers)
    add_test(NAME mcp_sdk_${script}
             COMMAND ${QUIRN_NODE} ${mcp_client_dir}/${script}.mjs
                     --server $<TARGET_FILE:quirn-mcp>
                     --seed $<TARGET_FILE:mcp-seed-store>
                     --fixture ${PROJECT_SOURCE_DIR}/tests/fixtures/mcp_server/seed-mail.json
                     --fillers ${fillers}
                     --work ${CMAKE_CURRENT_BINARY_DIR}/sdk-work/${script})
    set_tests_properties(mcp_sdk_${script} PROPERTIES LABELS mcp_server
                         FIXTURES_REQUIRED mcp_sdk_client TIMEOUT 300)
  endforeach()
endif()
