# The window test reads colours from its pictures with the list's helpers.
if(TARGET ui_dashboards_test_dashboards_window)
  target_sources(ui_dashboards_test_dashboards_window PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/ui/list/support/screenshots.cpp)
endif()
