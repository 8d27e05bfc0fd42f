# JSON-RPC request lines of the MCP server, and the HTML-to-text and
# character cuts its tools apply to stored mail.
quirn_fuzzer(fuzz_mcp_rpc SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mcp_rpc.cpp LIBS quirn_mcp)
