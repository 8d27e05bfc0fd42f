# bench_dashboards: the calendar's rebuild and the brief's redraw on the
# generated 100,000-message fixture with 2,000 invitations. Run by hand in a
# Release build:
#   <build>/bench/bench_dashboards
quirn_executable(bench_dashboards SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_dashboards.cpp
                 LIBS quirn_dashboards quirn_store_fixture)
set_target_properties(bench_dashboards PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
