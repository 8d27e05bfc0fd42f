# bench_ai: ask your mail on a 100,000-message fixture, the client's own
# share of a request to the loopback provider, its memory over 1,000
# requests, and a plan request through a bash login shell. Run by hand in a
# Release build: <build>/bench/bench_ai [--benchmark_format=json]
quirn_executable(bench_ai SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_ai.cpp
                 LIBS quirn_ai quirn_store_fixture benchmark::benchmark)
target_compile_definitions(bench_ai PRIVATE QUIRN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_target_properties(bench_ai PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
