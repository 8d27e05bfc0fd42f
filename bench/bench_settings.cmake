# bench_settings: the settings window of the application launched on the
# generated 100,000-message, 10-account fixture: opening it to its first
# frame, each tab switch to its frame, a keystroke in its fields, the theme
# swatches' frames, and the storage figure and Free Up Space over 100,000
# body files, also with a live-sync backup pass writing during it. Run by
# hand in a Release build:
#   xvfb-run -a -s "-screen 0 1600x1000x24" <build>/bench/bench_settings
quirn_executable(bench_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_settings.cpp
                 LIBS quirn_app quirn_app_qml quirn_ui_list_qml quirn_ui_settings_qml quirn_settings_qml
                      quirn_theme_qml quirn_store_fixture)
set_target_properties(bench_settings PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
