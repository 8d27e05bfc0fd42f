# Archive bytes through the zip reader and the office document readers.
quirn_fuzzer(fuzz_zip_office SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_zip_office.cpp LIBS quirn_attachment_text)
