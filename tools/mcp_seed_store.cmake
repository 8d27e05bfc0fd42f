# mcp-seed-store: fills a data folder with a small mail database and account
# list from a JSON description, through the store's own code (MCP tests).
quirn_executable(mcp-seed-store SOURCES ${CMAKE_CURRENT_LIST_DIR}/mcp_seed_store.cpp
                 LIBS quirn_store quirn_model Qt6::Core)
