# quirn-mcp runs inside AI applications' sessions with no display: it must not
# load Qt's GUI or network modules, only Core (and SQLite).
find_program(QUIRN_READELF readelf)
if(QUIRN_READELF)
  add_test(NAME mcp_server_links_core_only
           COMMAND sh -c "! ${QUIRN_READELF} -d \"$1\" | grep -E 'NEEDED.*libQt6(Gui|Network|Widgets|Quick|Qml)'"
                   sh $<TARGET_FILE:quirn-mcp>)
  set_tests_properties(mcp_server_links_core_only PROPERTIES LABELS mcp_server)
endif()
