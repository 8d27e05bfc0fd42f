# Rich text bytes through the RTF control-word reader.
quirn_fuzzer(fuzz_rtf SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rtf.cpp LIBS quirn_attachment_text)
