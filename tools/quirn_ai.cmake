# quirn-ai: one AI request the way the application makes it, for tests,
# benchmarks and trials.
quirn_executable(quirn-ai SOURCES ${CMAKE_CURRENT_LIST_DIR}/quirn_ai.cpp LIBS quirn_ai Qt6::Core)
