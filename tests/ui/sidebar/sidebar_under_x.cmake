# The test that starts the real program under xvfb-run needs it built.
add_dependencies(ui_test_sidebar_under_x quirn)
