# bench_outbox: the per-second outbox pass with 1,000 queued items beside the
# 100,000-message fixture, and applying 100 queued MCP requests. Run by hand
# in a Release build: <build>/bench/bench_outbox [--benchmark_format=json]
quirn_executable(bench_outbox SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_outbox/main.cpp
                 LIBS quirn_engine quirn_store_fixture benchmark::benchmark)
set_target_properties(bench_outbox PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
