# bench_integration: the desktop integration's figures. The screen-sharing
# check over 1,000 processes (a folder of them, and the real one with 1,000
# more), the chime's synthesis, the new-mail alert from
# present() to its first frame, and the intents' round trips over a private
# bus on the generated 100,000-message fixture, and the memory an update
# check adds. Run by hand in a Release build:
#   <build>/bench/bench_integration [update-check]
if(TARGET quirn_bus_peer)
  # The update feed's certificates come from the tests' own authority.
  quirn_executable(bench_integration SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_integration.cpp
                   ${PROJECT_SOURCE_DIR}/tests/peers/test_ca.cpp
                   LIBS quirn_app quirn_app_qml quirn_ui_list_qml quirn_settings_qml quirn_theme_qml quirn_store_fixture
                        quirn_bus_peer)
  set_target_properties(bench_integration PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(bench_integration PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
