# The first start runs the real quirn program.
target_compile_definitions(app_test_first_start PRIVATE QUIRN_BINARY="$<TARGET_FILE:quirn>")
add_dependencies(app_test_first_start quirn)
