# The real program's tray popover under X, its account at Dovecot.
target_link_libraries(app_test_popover_under_x PRIVATE quirn_peers)
add_dependencies(app_test_popover_under_x quirn)
