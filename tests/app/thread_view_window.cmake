# The thread view's window test waits for the window's layout before it clicks.
find_package(Qt6 REQUIRED COMPONENTS QuickTest)
target_link_libraries(app_test_thread_view_window PRIVATE Qt6::QuickTest)
