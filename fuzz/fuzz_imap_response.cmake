# IMAP response framing and value parsing on arbitrary server bytes.
quirn_fuzzer(fuzz_imap_response SOURCES ${CMAKE_CURRENT_LIST_DIR}/imap_response_fuzzer.cpp LIBS quirn_protocols)
