# Attachment text through the quirn-extract program: time and the program's
# peak resident memory per document kind, and the zip end-record search.
add_executable(bench_extract ${CMAKE_CURRENT_LIST_DIR}/bench_extract.cpp)
target_link_libraries(bench_extract PRIVATE quirn_attachment_media benchmark::benchmark)
target_compile_definitions(bench_extract PRIVATE QUIRN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  QUIRN_EXTRACT="$<TARGET_FILE:quirn-extract>")
add_dependencies(bench_extract quirn-extract)
quirn_apply_flags(bench_extract)
