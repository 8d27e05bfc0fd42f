# bench_sidebar: the sidebar's rebuild and the command palette on the
# generated 100,000-message fixture. Run by hand in a Release build:
#   <build>/bench/bench_sidebar
quirn_executable(bench_sidebar SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sidebar.cpp
                 LIBS quirn_ui_sidebar quirn_store_fixture)
set_target_properties(bench_sidebar PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
