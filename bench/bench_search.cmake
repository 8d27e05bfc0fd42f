# bench_search: search at 20,000 and 100,000 messages, in process, through
# quirn-mcp and against notmuch on the same messages (scripts/deps/bench.txt).
quirn_executable(bench_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_search.cpp
                 LIBS quirn_store_fixture Qt6::Core)
target_compile_definitions(bench_search PRIVATE
  QUIRN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUIRN_BINARY_DIR="${PROJECT_BINARY_DIR}")
set_target_properties(bench_search PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_search quirn-mcp)
