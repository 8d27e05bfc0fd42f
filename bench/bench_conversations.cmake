# bench_conversations: the cost of joining conversations that the thread keys
# split, beside the upsert of the same chunks, on a generated store. Run by
# hand in a Release build: <build>/bench/bench_conversations
quirn_executable(bench_conversations SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_conversations.cpp
                 LIBS quirn_store_fixture benchmark::benchmark)
set_target_properties(bench_conversations PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
