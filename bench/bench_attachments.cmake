# bench_attachments: the attachments view on the generated 100,000-message
# fixture: frames while typing in its search field (a real window, offscreen,
# Qt Quick's software renderer) and Open of a cached 25 MB message through
# the real synchronisation's cache (time and peak memory). Run by hand in a
# Release build:
#   <build>/bench/bench_attachments
if(TARGET quirn_dashboards_qml)
  find_package(Qt6 REQUIRED COMPONENTS Test WebEngineQuick)
  quirn_executable(bench_attachments SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_attachments.cpp
                   LIBS quirn_dashboards quirn_dashboards_qml quirn_ui_list quirn_ui_list_qml quirn_settings_qml
                        quirn_theme_qml quirn_accounts quirn_store_fixture Qt6::Test Qt6::WebEngineQuick)
  set_target_properties(bench_attachments PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
