# mime-dump FILE: the parsed form of one message as JSON, for the MIME
# differential tests.
quirn_executable(mime-dump SOURCES ${CMAKE_CURRENT_LIST_DIR}/mime_dump.cpp LIBS quirn_protocols)
