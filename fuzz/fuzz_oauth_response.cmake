# What a sign-in reads from outside: token endpoint bodies, identity tokens
# and the browser's request to the loopback redirect listener.
quirn_fuzzer(fuzz_oauth_response
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_oauth_response.cpp
          ${PROJECT_SOURCE_DIR}/src/accounts/oauth_messages.cpp
          ${PROJECT_SOURCE_DIR}/src/accounts/oauth_tokens.cpp
          ${PROJECT_SOURCE_DIR}/src/protocols/mail_net_error.cpp
  LIBS Qt6::Core)
target_include_directories(fuzz_oauth_response PRIVATE ${PROJECT_SOURCE_DIR}/src)
