# Attachment text: the runner the application links (Qt Core only) and the
# extraction library behind the quirn-extract program.
find_package(Qt6 REQUIRED COMPONENTS Gui Pdf)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)

set(_ai ${CMAKE_CURRENT_LIST_DIR})
add_library(quirn_attachment_runner STATIC ${_ai}/attachment_text_runner.cpp ${_ai}/attachment_text_runner.h
  ${_ai}/attachment_wire.cpp ${_ai}/attachment_wire.h ${_ai}/characters.cpp ${_ai}/attachment_text.h)
target_include_directories(quirn_attachment_runner PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quirn_attachment_runner PUBLIC quirn_model Qt6::Core)
quirn_apply_flags(quirn_attachment_runner)

add_library(quirn_attachment_text STATIC ${_ai}/attachment_text.cpp ${_ai}/office_text.cpp ${_ai}/rich_text.cpp
  ${_ai}/zip.cpp ${_ai}/zip.h)
target_include_directories(quirn_attachment_text PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quirn_attachment_text PUBLIC quirn_attachment_runner quirn_protocols quirn_model Qt6::Core
  Qt6::Gui Qt6::Pdf ZLIB::ZLIB PkgConfig::TESSERACT PkgConfig::LIBHEIF)
quirn_apply_flags(quirn_attachment_text)

# quirn-extract: installed beside quirn, which runs it for each message.
quirn_executable(quirn-extract SOURCES ${_ai}/extract_main.cpp LIBS quirn_attachment_text Qt6::Core)
target_compile_definitions(quirn_attachment_runner PRIVATE QUIRN_EXTRACT_BUILT="$<TARGET_FILE:quirn-extract>")
include(GNUInstallDirs)
install(TARGETS quirn-extract RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
