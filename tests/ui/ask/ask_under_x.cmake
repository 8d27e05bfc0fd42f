# The test that starts the real program under xvfb-run needs it built.
add_dependencies(ui_ask_test_ask_under_x quirn)
