# bench_compose_window: the compose window itself (offscreen, software
# rendering): suggestions per keystroke over 50,000 stored contacts, a
# keystroke in a 2,000-line body until it is painted, a reply with 1 MB of
# quoted HTML until its window is painted, and the longest gap between
# frames while 100 MB of files are attached. Prints medians and p95 with the
# load average; run by hand in a Release build.
quirn_executable(bench_compose_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_compose_window.cpp
                 LIBS quirn_ui_compose quirn_ui_compose_qml quirn_ui_thread quirn_ui_thread_qml quirn_theme_qml
                      Qt6::WebEngineQuick)
set_target_properties(bench_compose_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_include_directories(bench_compose_window PRIVATE ${PROJECT_SOURCE_DIR})
