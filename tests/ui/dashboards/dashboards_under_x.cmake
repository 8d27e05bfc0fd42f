# The test that starts the real program under xvfb-run needs it built.
if(TARGET ui_dashboards_test_dashboards_under_x)
  add_dependencies(ui_dashboards_test_dashboards_under_x quirn)
endif()
