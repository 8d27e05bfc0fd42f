# The fixture generator (shared with the store benchmark) and the
# make-store-fixture program, built into <build>/bench/.
add_library(quirn_store_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/store_fixture/fixture_gen.cpp
            ${CMAKE_CURRENT_LIST_DIR}/store_fixture/fixture_gen.h)
target_include_directories(quirn_store_fixture PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quirn_store_fixture PUBLIC quirn_store quirn_model quirn_sync Qt6::Core)
quirn_apply_flags(quirn_store_fixture)

quirn_executable(make-store-fixture SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_store_fixture/main.cpp
                 LIBS quirn_store_fixture)
set_target_properties(make-store-fixture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
