# Shared build helpers. Each subsystem folder is one library; its sources are
# every .cpp/.h in the folder, so adding a file needs no edit here.

set(QUIRN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)

function(quirn_apply_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(QUIRN_SANITIZE)
    target_compile_options(${target} PRIVATE ${QUIRN_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${QUIRN_SANITIZER_FLAGS})
    # Sanitized test programs carry every library's debug sections; packed,
    # they take about half the disk. Stacks still resolve to lines.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_link_options(${target} PRIVATE -Wl,--compress-debug-sections=zlib)
    endif()
  endif()
  if(QUIRN_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# quirn_library(NAME LIBS <deps...>) — sources are the folder's *.cpp and *.h
# (recursively) plus any *.qrc.
function(quirn_library name)
  cmake_parse_arguments(Q "" "" "LIBS;PUBLIC_LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(ex ${Q_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${Q_PUBLIC_LIBS} ${Q_LIBS})
  quirn_apply_flags(${name})
endfunction()

# quirn_executable(NAME SOURCES <files> LIBS <deps...>)
function(quirn_executable name)
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_LIBS})
  quirn_apply_flags(${name})
endfunction()

# quirn_gtests(LABEL LIBS <deps...>) — every test_*.cpp in the current folder
# becomes one GoogleTest program whose tests carry the CTest label LABEL.
# Helpers shared by the folder's tests live in support/*.cpp beside them.
# GUI: the tests run under a QGuiApplication on the offscreen platform.
function(quirn_gtests label)
  cmake_parse_arguments(Q "GUI" "" "LIBS" ${ARGN})
  set(main quirn_testsupport)
  if(Q_GUI)
    set(main quirn_testsupport_gui)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/support/*.h)
  string(REPLACE "/" "_" tag ${label})
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    set(exe ${tag}_${n})
    add_executable(${exe} ${t} ${support})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${Q_LIBS} ${main} GTest::gtest GTest::gmock)
    quirn_apply_flags(${exe})
    gtest_discover_tests(${exe} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60
                         DISCOVERY_MODE PRE_TEST)
  endforeach()
endfunction()

# Include every *.cmake beside the calling CMakeLists, so that separate pieces
# of work in one folder (extra script tests, peers) do not edit one file.
macro(quirn_include_parts)
  file(GLOB _parts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  foreach(_p ${_parts})
    include(${_p})
  endforeach()
endmacro()

# quirn_qml_module(TARGET URI <uri> CLASS <plugin class> QML <files...> [RESOURCES <files...>])
# Makes the folder's library the backing target of a QML module. Its files
# sit flat at qrc:/<uri as path>/ beside the module's qmldir, and the module
# (qmldir, type information) is written under <build>/qml, where qmllint
# finds it. The static plugin is <TARGET>_qml: link it and import its class
# with Q_IMPORT_QML_PLUGIN wherever QML is loaded.
function(quirn_qml_module target)
  cmake_parse_arguments(Q "" "URI;CLASS" "QML;RESOURCES;DEPENDENCIES" ${ARGN})
  foreach(f ${Q_QML} ${Q_RESOURCES})
    get_filename_component(base ${f} NAME)
    set_source_files_properties(${f} PROPERTIES QT_RESOURCE_ALIAS ${base})
  endforeach()
  string(REPLACE "." "/" path ${Q_URI})
  qt_add_qml_module(${target}
    URI ${Q_URI}
    VERSION 1.0
    PLUGIN_TARGET ${target}_qml
    CLASS_NAME ${Q_CLASS}
    OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/${path}
    DEPENDENCIES QtQuick ${Q_DEPENDENCIES}
    QML_FILES ${Q_QML}
    RESOURCES ${Q_RESOURCES})
  # The generated type registration includes the headers by file name.
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  quirn_apply_flags(${target}_qml)
endfunction()
