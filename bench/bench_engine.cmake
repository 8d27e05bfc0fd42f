# bench_engine: list queries, counts, the hidden-id filter and the tick on the
# generated 100,000-message, 4-account fixture. Run by hand in a Release
# build: <build>/bench/bench_engine [--benchmark_format=json]
quirn_executable(bench_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_engine/main.cpp
                 LIBS quirn_engine quirn_store_fixture benchmark::benchmark)
set_target_properties(bench_engine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
