# AI keys against a real Secret Service: a private session bus with an
# unlocked gnome-keyring, checked from outside with secret-tool.
add_executable(ai_key_probe ${CMAKE_CURRENT_LIST_DIR}/ai_key_probe.cpp)
target_link_libraries(ai_key_probe PRIVATE quirn_ai)
quirn_apply_flags(ai_key_probe)
add_test(NAME ai_keys_secret_service
         COMMAND dbus-run-session -- bash ${CMAKE_CURRENT_LIST_DIR}/ai_keys_secret_service.sh
                 $<TARGET_FILE:ai_key_probe>)
set_tests_properties(ai_keys_secret_service PROPERTIES LABELS ai TIMEOUT 120)
