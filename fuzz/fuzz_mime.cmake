# Raw message bytes through the MIME reader: tree parse, condensing into a
# ParsedMessage, and the header readers on every field.
quirn_fuzzer(fuzz_mime SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mime.cpp LIBS quirn_protocols)
