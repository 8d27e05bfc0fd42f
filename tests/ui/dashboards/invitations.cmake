# Answering invitations runs on an engine of its own: the engine tests'
# world (manual clock, recording neighbours).
file(GLOB invite_engine_world CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/engine/support/*.cpp)
foreach(t ui_dashboards_test_invite_reply ui_dashboards_test_invite_card)
  target_sources(${t} PRIVATE ${invite_engine_world})
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
endforeach()
