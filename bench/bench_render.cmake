# Message rendering: the body document of a large mail with an inline photo,
# a redraw of an unchanged card, and a conversation's print until the print
# dialog; a newsletter card painted and the memory of extra cards (by
# quirn-render). Run by hand in a Release build, under xvfb-run for the cards:
# <build>/bench/bench_render [--benchmark_format=json]
add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/bench_render.cpp)
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineQuick)
target_link_libraries(bench_render PRIVATE quirn_ui_thread Qt6::Widgets Qt6::WebEngineQuick benchmark::benchmark)
quirn_apply_flags(bench_render)
set_target_properties(bench_render PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
# The real cards' figures run the tool.
target_compile_definitions(bench_render PRIVATE QUIRN_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_render quirn-render)
