# quirn-store-writer: stores generated messages in chunks, one transaction
# each, reporting every commit; the crash-safety tests kill it mid-chunk.
quirn_executable(quirn-store-writer SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_writer/main.cpp
                 LIBS quirn_store quirn_model Qt6::Core)
