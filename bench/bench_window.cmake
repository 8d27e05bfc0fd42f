# bench_window: the main window on the generated 100,000-message fixture:
# first frame (the real program and in-process), a list refresh on a
# revision, scrolling 400 rows, and an idle window; the mascot's frames and
# CPU time (mascot.cpp). Needs an X server; run by hand in a Release build:
#   xvfb-run -a -s "-screen 0 1600x1000x24" <build>/bench/bench_window
quirn_executable(bench_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_window/main.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/bench_window/mascot.cpp
                 LIBS quirn_ui_list quirn_ui_list_qml quirn_settings_qml quirn_theme_qml quirn_store_fixture
                      benchmark::benchmark)
set_target_properties(bench_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_compile_definitions(bench_window PRIVATE QUIRN_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_window quirn)
