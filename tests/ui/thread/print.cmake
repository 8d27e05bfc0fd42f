# Printing needs QApplication (the printing web view is a widget): its test
# has the widgets main. pdftotext and pdfimages (poppler-utils) read the PDFs.
find_package(Qt6 REQUIRED COMPONENTS Test WebEngineQuick PrintSupport)
add_executable(ui_thread_test_print_service ${CMAKE_CURRENT_SOURCE_DIR}/print/test_print_service.cpp)
target_include_directories(ui_thread_test_print_service PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(ui_thread_test_print_service PRIVATE quirn_testsupport_widgets quirn_ui_thread quirn_peers
  Qt6::Test Qt6::WebEngineQuick Qt6::PrintSupport GTest::gtest)
quirn_apply_flags(ui_thread_test_print_service)
gtest_discover_tests(ui_thread_test_print_service PROPERTIES LABELS ui/thread DISCOVERY_TIMEOUT 60
                     DISCOVERY_MODE PRE_TEST)
# The tool's printout is read too.
add_dependencies(ui_thread_test_print_service quirn-render)
