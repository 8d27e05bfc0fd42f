# The real quirn signed into Dovecot under xvfb-run: it starts quirn, so it
# needs it built.
find_package(Qt6 REQUIRED COMPONENTS Test Gui Network)
add_executable(ui_thread_test_thread_under_x ${CMAKE_CURRENT_SOURCE_DIR}/real/test_thread_under_x.cpp)
target_include_directories(ui_thread_test_thread_under_x PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(ui_thread_test_thread_under_x PRIVATE quirn_testsupport_gui quirn_settings quirn_model quirn_peers
  Qt6::Test Qt6::Gui Qt6::Network GTest::gtest)
quirn_apply_flags(ui_thread_test_thread_under_x)
gtest_discover_tests(ui_thread_test_thread_under_x PROPERTIES LABELS ui/thread DISCOVERY_TIMEOUT 60
                     DISCOVERY_MODE PRE_TEST)
add_dependencies(ui_thread_test_thread_under_x quirn)
