# Keychain against a real Secret Service: a private session bus with an
# unlocked gnome-keyring, checked from outside with secret-tool.
add_executable(accounts_keychain_probe ${CMAKE_CURRENT_LIST_DIR}/keychain_probe.cpp)
target_link_libraries(accounts_keychain_probe PRIVATE quirn_accounts)
quirn_apply_flags(accounts_keychain_probe)
add_test(NAME accounts_keychain_secret_service
         COMMAND dbus-run-session -- bash ${CMAKE_CURRENT_LIST_DIR}/keychain_secret_service.sh
                 $<TARGET_FILE:accounts_keychain_probe>)
set_tests_properties(accounts_keychain_secret_service PROPERTIES LABELS accounts TIMEOUT 120)
