# The tray item needs QApplication (its menu is a widget) and an X server: its
# test has a main of its own and starts itself again under xvfb-run.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test DBus)
add_library(quirn_testsupport_widgets STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp
            ${PROJECT_SOURCE_DIR}/tests/support/test_env.cpp)
target_include_directories(quirn_testsupport_widgets PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(quirn_testsupport_widgets PUBLIC Qt6::Widgets GTest::gtest)
target_compile_definitions(quirn_testsupport_widgets PRIVATE QUIRN_TEST_GUI QUIRN_TEST_WIDGETS
  QUIRN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUIRN_BINARY_DIR="${PROJECT_BINARY_DIR}")
quirn_apply_flags(quirn_testsupport_widgets)

add_executable(platform_test_status_bar ${CMAKE_CURRENT_SOURCE_DIR}/tray/test_status_bar.cpp)
target_include_directories(platform_test_status_bar PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(platform_test_status_bar PRIVATE quirn_platform quirn_bus_peer Qt6::DBus Qt6::Test
  quirn_testsupport_widgets GTest::gtest)
quirn_apply_flags(platform_test_status_bar)
gtest_discover_tests(platform_test_status_bar PROPERTIES LABELS platform DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
# The XEmbed icon's pictures are saved with the window tests' pixel helpers.
target_sources(platform_test_status_bar PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/list/support/screenshots.cpp)
