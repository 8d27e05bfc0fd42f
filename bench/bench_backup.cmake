# bench_backup: the settings backup on the 100,000-message fixture with 500
# labels, pins, sender rules and blocked senders and 5,000 snoozes. Run by
# hand in a Release build: <build>/bench/bench_backup [--benchmark_format=json]
quirn_executable(bench_backup SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_backup/main.cpp
                 LIBS quirn_integration quirn_settings quirn_accounts quirn_store_fixture benchmark::benchmark)
set_target_properties(bench_backup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
