# HTML to plain text and the other text helpers over arbitrary input.
quirn_fuzzer(fuzz_html_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_html_text.cpp
          ${PROJECT_SOURCE_DIR}/src/protocols/text_utils.cpp
          ${PROJECT_SOURCE_DIR}/src/protocols/link_detector.cpp
  LIBS Qt6::Core)
target_include_directories(fuzz_html_text PRIVATE ${PROJECT_SOURCE_DIR}/src)
