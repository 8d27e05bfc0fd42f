# Property lists as the backup folder hands them over (binary and XML).
quirn_fuzzer(fuzz_bplist
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_bplist.cpp
          ${PROJECT_SOURCE_DIR}/src/integration/property_list.cpp
  LIBS Qt6::Core)
target_include_directories(fuzz_bplist PRIVATE ${PROJECT_SOURCE_DIR}/src)
