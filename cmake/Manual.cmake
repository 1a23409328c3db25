# The user's manual as one HTML page with its pictures, made from docs/manual/ by pandoc into
# <build>/manual/ and installed beside the other documents. The pictures themselves are committed
# (tools/manual/generate_manual.py makes them; the test run checks they are current).
include(GNUInstallDirs)
find_program(PANDOC_PROGRAM pandoc)
if(NOT PANDOC_PROGRAM)
    message(WARNING "pandoc not found: the user's manual is neither built nor installed (apt-get install pandoc)")
    return()
endif()

set(_manual_source ${CMAKE_CURRENT_LIST_DIR}/../docs/manual)
set(_manual_tools ${CMAKE_CURRENT_LIST_DIR}/../tools/manual)
file(GLOB _manual_pictures CONFIGURE_DEPENDS ${_manual_source}/images/*.png)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/manual/index.html
    COMMAND bash ${_manual_tools}/build_html.sh ${CMAKE_BINARY_DIR}/manual
    DEPENDS ${_manual_source}/manual.md ${_manual_pictures} ${_manual_tools}/build_html.sh ${_manual_tools}/manual.css
    COMMENT "User's manual (HTML)" VERBATIM)
add_custom_target(vantorel-manual ALL DEPENDS ${CMAKE_BINARY_DIR}/manual/index.html)
install(DIRECTORY ${CMAKE_BINARY_DIR}/manual/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantorel/manual COMPONENT programs)
