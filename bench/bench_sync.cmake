# First and steady passes of AccountSync against Dovecot on loopback, beside a
# bare imaplib client issuing the same commands; resident memory; push latency;
# the quirn-sync program as a whole beside the bare client with bodies.
if(TARGET quirn_sync AND TARGET quirn_peers)
  add_executable(bench_sync ${CMAKE_CURRENT_LIST_DIR}/bench_sync.cpp
                 ${PROJECT_SOURCE_DIR}/tests/sync/support/sync_fixture.cpp)
  target_include_directories(bench_sync PRIVATE ${PROJECT_SOURCE_DIR}/tests/sync)
  target_link_libraries(bench_sync PRIVATE quirn_sync quirn_peers benchmark::benchmark Qt6::Core)
  target_compile_definitions(bench_sync PRIVATE
    QUIRN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUIRN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_dependencies(bench_sync quirn-sync)
  quirn_apply_flags(bench_sync)
endif()
