# mailto: links from outside into compose requests.
quirn_fuzzer(fuzz_mailto
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mailto.cpp
          ${PROJECT_SOURCE_DIR}/src/settings/mailto_request.cpp
  LIBS quirn_protocols quirn_model Qt6::Core)
target_include_directories(fuzz_mailto PRIVATE ${PROJECT_SOURCE_DIR}/src)
