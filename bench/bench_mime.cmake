# MIME reading and building: throughput beside Python's email package, a
# 25 MB message with 20 attachments (time and peak memory), and building a
# message with a 10 MB attachment.
add_executable(bench_mime ${CMAKE_CURRENT_LIST_DIR}/bench_mime.cpp)
target_link_libraries(bench_mime PRIVATE quirn_protocols benchmark::benchmark)
target_compile_definitions(bench_mime PRIVATE QUIRN_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
quirn_apply_flags(bench_mime)
