# Restoring from the backup starts the real program again.
target_compile_definitions(app_test_restore_relaunch PRIVATE QUIRN_BINARY="$<TARGET_FILE:quirn>")
target_link_libraries(app_test_restore_relaunch PRIVATE quirn_integration)
add_dependencies(app_test_restore_relaunch quirn)
