# bench_thread: the thread view in the main window over a generated store
# whose bodies are cached raw files: a 20-message conversation's bodies on
# screen, scrolling it, and arrowing through 50 conversations (GUI-thread
# gaps, resident memory). Needs an X server; run by hand in a Release build:
#   xvfb-run -a -s "-screen 0 1600x1000x24" <build>/bench/bench_thread
quirn_executable(bench_thread SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_thread/main.cpp
                 ${PROJECT_SOURCE_DIR}/tests/app/support/qml_plugins.cpp
                 LIBS quirn_app quirn_app_qml quirn_ui_compose_qml quirn_ui_list_qml quirn_settings_qml
                      quirn_theme_qml quirn_store_fixture Qt6::Test)
target_include_directories(bench_thread PRIVATE ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(bench_thread PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
