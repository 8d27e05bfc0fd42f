# The test that starts the real program under xvfb-run needs it built.
add_dependencies(ui_compose_test_compose_under_x quirn)
