# `cmake --install` into a temporary prefix: the programs, the desktop entry
# (checked by desktop-file-validate) and the icon it names.
add_test(NAME app_install_into_prefix
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_install.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_CURRENT_BINARY_DIR}/install-test)
set_tests_properties(app_install_into_prefix PROPERTIES LABELS app)
