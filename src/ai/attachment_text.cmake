# Attachment text: the runner the application links (Qt Core only), the
# extraction library behind the quirn-extract program, and its PDF and picture
# readers, which the program loads only for messages that need them.
find_package(Qt6 REQUIRED COMPONENTS Gui Pdf)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
include(GNUInstallDirs)

set(_ai ${CMAKE_CURRENT_LIST_DIR})
add_library(quirn_attachment_runner STATIC ${_ai}/attachment_text_runner.cpp ${_ai}/attachment_text_runner.h
  ${_ai}/attachment_wire.cpp ${_ai}/attachment_wire.h ${_ai}/characters.cpp ${_ai}/attachment_text.h)
target_include_directories(quirn_attachment_runner PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quirn_attachment_runner PUBLIC quirn_model Qt6::Core)
quirn_apply_flags(quirn_attachment_runner)

# Office, rich and plain text: Qt Core, zlib and ICU only.
add_library(quirn_attachment_text STATIC ${_ai}/attachment_text.cpp ${_ai}/office_text.cpp ${_ai}/rich_text.cpp
  ${_ai}/zip.cpp ${_ai}/zip.h)
target_include_directories(quirn_attachment_text PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quirn_attachment_text PUBLIC quirn_attachment_runner quirn_protocols quirn_model Qt6::Core
  ZLIB::ZLIB)
quirn_apply_flags(quirn_attachment_text)

# PDF and pictures; linked whole by tests and benches, loaded by quirn-extract.
add_library(quirn_attachment_media STATIC ${_ai}/attachment_media.cpp)
target_link_libraries(quirn_attachment_media PUBLIC quirn_attachment_text Qt6::Gui Qt6::Pdf PkgConfig::TESSERACT
  PkgConfig::LIBHEIF)
quirn_apply_flags(quirn_attachment_media)

add_library(quirn-extract-media MODULE ${_ai}/attachment_media_plugin.cpp)
set_target_properties(quirn-extract-media PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# gomp: the OpenMP library tesseract is built with, whose threads it stops.
target_link_libraries(quirn-extract-media PRIVATE quirn_attachment_media gomp)
target_link_options(quirn-extract-media PRIVATE -Wl,--exclude-libs,ALL)
quirn_apply_flags(quirn-extract-media)

# quirn-extract: installed beside quirn, which runs it for each message.
quirn_executable(quirn-extract SOURCES ${_ai}/extract_main.cpp LIBS quirn_attachment_text Qt6::Core ${CMAKE_DL_LIBS})
file(RELATIVE_PATH _media_from_program ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/quirn)
target_compile_definitions(quirn-extract PRIVATE QUIRN_MEDIA_FROM_PROGRAM="${_media_from_program}")
add_dependencies(quirn-extract quirn-extract-media)
target_compile_definitions(quirn_attachment_runner PRIVATE QUIRN_EXTRACT_BUILT="$<TARGET_FILE:quirn-extract>")
install(TARGETS quirn-extract RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quirn-extract-media LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quirn)
