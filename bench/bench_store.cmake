# bench_store: the store's speed and memory on generated fixtures. Run by hand
# in a Release build: <build>/bench/bench_store [--benchmark_format=json]
quirn_executable(bench_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_store/main.cpp
                 LIBS quirn_store_fixture benchmark::benchmark)
set_target_properties(bench_store PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
