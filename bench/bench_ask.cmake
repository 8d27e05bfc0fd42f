# bench_ask: the Ask page and sheets in the main window on the generated
# 100,000-message fixture, answered by a loopback stand-in of an Ollama
# server: Return to the drawn question, frame times while asking and while
# scrolling 100 turns, memory for 100 turns of 25 sources, the sheets' first
# frames and the frames of an untouched page. Needs an X server; run by hand
# in a Release build:
#   xvfb-run -a -s "-screen 0 1600x1000x24" <build>/bench/bench_ask
find_package(Qt6 REQUIRED COMPONENTS Test Network)
quirn_executable(bench_ask SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_ask.cpp
                 LIBS quirn_ui_list quirn_ui_list_qml quirn_settings_qml quirn_theme_qml quirn_store_fixture
                      Qt6::Network Qt6::Test)
set_target_properties(bench_ask PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
