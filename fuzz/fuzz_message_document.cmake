# The display document of a message body (and plain text made HTML) over
# arbitrary mail; the body helpers it uses are compiled in directly.
quirn_fuzzer(fuzz_message_document
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_message_document.cpp
          ${PROJECT_SOURCE_DIR}/src/ui/thread/message_document.cpp
          ${PROJECT_SOURCE_DIR}/src/ui/compose/body_helpers.cpp
  LIBS quirn_protocols quirn_model Qt6::Core)
target_include_directories(fuzz_message_document PRIVATE ${PROJECT_SOURCE_DIR}/src)
