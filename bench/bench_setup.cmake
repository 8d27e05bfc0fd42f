# bench_setup: the account form's verification against loopback Dovecot and
# aiosmtpd (wall time, and the longest GUI-thread gap meanwhile), applying a
# rule to 3,000 inbox messages of the generated 100,000-message fixture, and
# the rules tab built with 200 rules and 2,000 blocked senders. Run by hand in
# a Release build: <build>/bench/bench_setup
if(TARGET quirn_peers)
  quirn_executable(bench_setup SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_setup.cpp
                   LIBS quirn_ui_settings quirn_ui_settings_qml quirn_settings_qml quirn_theme_qml quirn_store_fixture
                        quirn_peers)
  target_compile_definitions(bench_setup PRIVATE QUIRN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             QUIRN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(bench_setup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
