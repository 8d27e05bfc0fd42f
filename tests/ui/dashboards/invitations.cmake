# Answering invitations runs on an engine of its own: the engine tests'
# world (manual clock, recording neighbours).
file(GLOB invite_engine_world CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/engine/support/*.cpp)
foreach(t ui_dashboards_test_invite_reply ui_dashboards_test_invite_card)
  target_sources(${t} PRIVATE ${invite_engine_world})
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
endforeach()

# The invitation window test's clicks wait for the window's layout: the
# conversation's parts are made in slices, and placed at a later polish.
find_package(Qt6 REQUIRED COMPONENTS QuickTest)
target_link_libraries(ui_dashboards_test_invite_window PRIVATE Qt6::QuickTest)
