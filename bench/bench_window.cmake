# bench_window: the main window on the generated 100,000-message fixture:
# first frame (the real program and in-process), a list refresh on a
# revision (also with the toolbar, badge and meetings), scrolling 400 rows,
# hovering 400 rows, a swipe, opening the filter menu and the label picker, a
# move-picker keystroke, and an idle window; the mascot's frames and
# CPU time (mascot.cpp); the tray popover's first frame and rebuilds
# (popover.cpp); the real program's tray item: Activate to the popover's
# frame, frames with the window closed, icon and tooltip signals (tray.cpp);
# 400 avatars of new addresses with and without a
# private address book (avatars.cpp). Needs an X server; run by hand in a
# Release build:
#   xvfb-run -a -s "-screen 0 1600x1000x24" <build>/bench/bench_window
quirn_executable(bench_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_window/main.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/bench_window/mascot.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/bench_window/popover.cpp
                 LIBS quirn_app quirn_app_qml quirn_ui_list quirn_ui_list_qml quirn_settings_qml quirn_theme_qml quirn_store_fixture
                      benchmark::benchmark)
set_target_properties(bench_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_compile_definitions(bench_window PRIVATE QUIRN_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_window quirn)
# The avatars' address book: Evolution Data Server on a private bus (the
# tests' bus peer), its cards added through libebook.
if(TARGET quirn_bus_peer)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(EBOOK_BENCH REQUIRED IMPORTED_TARGET libebook-1.2)
  target_sources(bench_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bench_window/avatars.cpp)
  target_link_libraries(bench_window PRIVATE quirn_bus_peer PkgConfig::EBOOK_BENCH)
  # The real program's tray item (tray.cpp): Dovecot from the tests' peers,
  # frames seen through the X server's damage reports.
  find_package(X11 REQUIRED)
  if(TARGET quirn_peers AND X11_Xdamage_FOUND)
    target_sources(bench_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bench_window/tray.cpp)
    target_link_libraries(bench_window PRIVATE quirn_peers X11::X11 X11::Xdamage)
  endif()
endif()
