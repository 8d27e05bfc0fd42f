# bench_cleanup: the clean-up and attachments dashboards' queries on the
# generated 100,000-message fixture. Run by hand in a Release build:
#   <build>/bench/bench_cleanup
if(TARGET quirn_dashboards)
  quirn_executable(bench_cleanup SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_cleanup.cpp
                   LIBS quirn_dashboards quirn_accounts quirn_store_fixture)
  set_target_properties(bench_cleanup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
