# A Dovecot inbox of 500 messages, half with attachments: the first pass with
# and without attachment text, and opening a message while a scan is read.
if(TARGET quirn_sync AND TARGET quirn_peers AND TARGET quirn_attachment_runner)
  add_executable(bench_sync_attachments ${CMAKE_CURRENT_LIST_DIR}/bench_sync_attachments.cpp
                 ${PROJECT_SOURCE_DIR}/tests/sync/support/sync_fixture.cpp)
  target_include_directories(bench_sync_attachments PRIVATE ${PROJECT_SOURCE_DIR}/tests/sync)
  target_link_libraries(bench_sync_attachments PRIVATE quirn_sync quirn_peers quirn_attachment_runner
    benchmark::benchmark Qt6::Core)
  target_compile_definitions(bench_sync_attachments PRIVATE
    QUIRN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUIRN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_dependencies(bench_sync_attachments quirn-extract)
  quirn_apply_flags(bench_sync_attachments)
endif()
