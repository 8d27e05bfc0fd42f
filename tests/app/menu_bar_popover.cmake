# The popover's pictures are saved with the window tests' pixel helpers.
target_sources(app_test_menu_bar_popover PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/list/support/screenshots.cpp)
