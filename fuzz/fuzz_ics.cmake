# Calendar invitations: the iCalendar text of a message's calendar part.
quirn_fuzzer(fuzz_ics SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ics.cpp LIBS quirn_model)
