# The real program under X with the display's OpenGL on: its window's
# pixels are checked as the list's are.
target_sources(app_test_drawing_under_x PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/list/support/screenshots.cpp)
add_dependencies(app_test_drawing_under_x quirn)
