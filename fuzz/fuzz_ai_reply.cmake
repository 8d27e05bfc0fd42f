# The reply check and parsers alone: the rest of the AI client needs the
# settings library, which the fuzz build leaves out.
quirn_fuzzer(fuzz_ai_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ai_reply.cpp
             ${PROJECT_SOURCE_DIR}/src/ai/ai_http.cpp ${PROJECT_SOURCE_DIR}/src/ai/ai_error.cpp LIBS Qt6::Core)
target_include_directories(fuzz_ai_reply PRIVATE ${PROJECT_SOURCE_DIR}/src)
