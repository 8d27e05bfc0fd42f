# The window colours test reads controls with the shared colour helpers over
# a generated store.
if(TARGET app_test_window_colours)
  target_sources(app_test_window_colours PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/control_colours.cpp)
  target_link_libraries(app_test_window_colours PRIVATE quirn_store_fixture)
  # Its clicks wait for the window's layout.
  find_package(Qt6 REQUIRED COMPONENTS QuickTest)
  target_link_libraries(app_test_window_colours PRIVATE Qt6::QuickTest)
endif()
