# quirn-sync: one account's synchronisation without the application, for
# tests and benchmarks.
quirn_executable(quirn-sync SOURCES ${CMAKE_CURRENT_LIST_DIR}/quirn_sync.cpp LIBS quirn_sync quirn_accounts quirn_attachment_runner Qt6::Core)
add_dependencies(quirn-sync quirn-extract)
# Libraries the program uses no symbol of (Qt Gui, through the shared
# libraries' links) are not loaded at its every start.
target_link_options(quirn-sync PRIVATE "LINKER:--as-needed")
