# Keychain against a real Secret Service: a private session bus with an
# unlocked gnome-keyring, checked from outside with secret-tool.
add_executable(platform_keychain_probe ${CMAKE_CURRENT_LIST_DIR}/keychain_probe.cpp)
target_link_libraries(platform_keychain_probe PRIVATE quirn_platform)
quirn_apply_flags(platform_keychain_probe)
add_test(NAME platform_keychain_secret_service
         COMMAND dbus-run-session -- bash ${CMAKE_CURRENT_LIST_DIR}/keychain_secret_service.sh
                 $<TARGET_FILE:platform_keychain_probe>)
set_tests_properties(platform_keychain_secret_service PROPERTIES LABELS platform TIMEOUT 120)
