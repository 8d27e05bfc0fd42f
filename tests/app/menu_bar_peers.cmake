# The tray popover against Dovecot and the SMTP server.
target_link_libraries(app_test_menu_bar_peers PRIVATE quirn_peers)
