# quirn-render --pdf OUT FILE.eml...: prints messages as one conversation to
# a PDF file by the application's own printing path; --cards N FILE.eml shows
# N real expanded message cards and measures their paint and memory. Figures
# as JSON. For tests and benchmarks.
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineQuick)
quirn_executable(quirn-render SOURCES ${CMAKE_CURRENT_LIST_DIR}/quirn_render.cpp
  LIBS quirn_ui_thread quirn_ui_thread_qml quirn_theme_qml Qt6::Widgets Qt6::WebEngineQuick)
