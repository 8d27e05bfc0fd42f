# bench_sidebar_frames: the main window's frames during a sync pass that
# raises the revision every 150 ms, with the sidebar's rebuilds and without,
# and an idle window. Needs an X server; run by hand in a Release build:
#   xvfb-run -a -s "-screen 0 1600x1000x24" <build>/bench/bench_sidebar_frames
quirn_executable(bench_sidebar_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sidebar_frames.cpp
                 LIBS quirn_ui_list quirn_ui_list_qml quirn_ui_sidebar quirn_ui_sidebar_qml quirn_settings_qml
                      quirn_theme_qml quirn_store_fixture)
set_target_properties(bench_sidebar_frames PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
