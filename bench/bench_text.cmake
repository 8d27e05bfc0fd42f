# Text utilities: HTML to plain text on a large newsletter and on hostile input.
add_executable(bench_text ${CMAKE_CURRENT_LIST_DIR}/bench_text.cpp)
target_link_libraries(bench_text PRIVATE quirn_protocols benchmark::benchmark)
quirn_apply_flags(bench_text)
