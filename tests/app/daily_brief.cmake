# The brief notice counts on an engine of its own: the engine tests' world
# (manual clock, recording neighbours).
file(GLOB brief_engine_world CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/engine/support/*.cpp)
target_sources(app_test_daily_brief_notice PRIVATE ${brief_engine_world})
target_include_directories(app_test_daily_brief_notice PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
