# Where Linux hosts and desktops look, under CMAKE_INSTALL_PREFIX (/usr/local unless told):
# plug-in bundles in lib/vst3 and lib/lv2 (not the multiarch libdir: hosts search these paths),
# the standalone application as `vantorel`, the renderer, a desktop entry, an icon, manual pages.
include(GNUInstallDirs)

foreach(_format VST3 LV2)
    string(TOLOWER ${_format} _folder)
    install(DIRECTORY $<TARGET_GENEX_EVAL:Vantorel_${_format},$<TARGET_PROPERTY:Vantorel_${_format},JUCE_PLUGIN_ARTEFACT_FILE>>
        DESTINATION lib/${_folder} USE_SOURCE_PERMISSIONS COMPONENT plugins)
endforeach()

install(PROGRAMS $<TARGET_FILE:Vantorel_Standalone> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME vantorel COMPONENT programs)
install(TARGETS vantorel-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

set(_packaging ${CMAKE_CURRENT_LIST_DIR}/../packaging)
install(FILES ${_packaging}/vantorel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT programs)
install(FILES ${_packaging}/vantorel.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT programs)
install(FILES ${_packaging}/vantorel.1 ${_packaging}/vantorel-render.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
