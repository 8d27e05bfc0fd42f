# tools/call latency of quirn-mcp through its stdio loop on a generated
# 100,000-message database, the needs_reply query plan, and start-up time.
add_executable(bench_mcp ${CMAKE_CURRENT_LIST_DIR}/bench_mcp.cpp)
target_link_libraries(bench_mcp PRIVATE quirn_mcp benchmark::benchmark Qt6::Core)
target_compile_definitions(bench_mcp PRIVATE
  QUIRN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUIRN_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_mcp quirn-mcp)
quirn_apply_flags(bench_mcp)
