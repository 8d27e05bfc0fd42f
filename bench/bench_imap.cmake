# IMAP client figures against the Dovecot peer, beside Python's imaplib.
if(TARGET quirn_peers)
  add_executable(bench_imap ${CMAKE_CURRENT_LIST_DIR}/bench_imap.cpp)
  target_link_libraries(bench_imap PRIVATE quirn_protocols quirn_peers benchmark::benchmark)
  target_compile_definitions(bench_imap PRIVATE QUIRN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  quirn_apply_flags(bench_imap)
endif()
