# bench_compose: the compose body's conversions (rich text to HTML with
# images, a photo to PNG, importing a large quoted HTML) and the longest
# wait of the GUI thread while a 100 MB file is attached.
quirn_executable(bench_compose SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_compose.cpp
                 LIBS quirn_ui_compose benchmark::benchmark)
set_target_properties(bench_compose PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
