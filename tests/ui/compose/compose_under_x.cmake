# The test that starts the real program under xvfb-run needs it built.
add_dependencies(ui_compose_test_compose_under_x quirn)
# The states' pictures run over a generated store.
target_link_libraries(ui_compose_test_compose_under_x PRIVATE quirn_store_fixture quirn_theme)
