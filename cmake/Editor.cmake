# Editor sources and artwork

# The eight pictures, each at natural size and as NAME@2x.png for scaled displays, are generated
# into resources/; another folder can stand in while they are missing.
set(VANTOREL_ARTWORK_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources" CACHE PATH "Folder holding the editor's PNG artwork")

set(VANTOREL_ARTWORK)
foreach(picture background digits knob logo pin point power reset)
    foreach(file ${picture}.png ${picture}@2x.png)
        if(NOT EXISTS "${VANTOREL_ARTWORK_DIR}/${file}")
            message(FATAL_ERROR "No ${file} in ${VANTOREL_ARTWORK_DIR}: run tools/artwork/generate_artwork.py")
        endif()
        list(APPEND VANTOREL_ARTWORK "${VANTOREL_ARTWORK_DIR}/${file}")
    endforeach()
endforeach()

juce_add_binary_data(VantorelArtwork NAMESPACE BinaryData SOURCES ${VANTOREL_ARTWORK})
# The Standalone and plug-in wrappers link the shared code statically; the artwork must be position independent too.
set_target_properties(VantorelArtwork PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(Vantorel PRIVATE VantorelArtwork)

# Where the system's language setting lives, how unused keys reach the host and what the framework's
# message window needs differ per platform.
if(WIN32)
    set(_platform_language src/platform/PlatformLanguageWindows.cpp src/platform/HostKeysWindows.cpp src/platform/MessageWindowWindows.cpp)
else()
    set(_platform_language src/platform/PlatformLanguageLinux.cpp src/platform/HostKeysLinux.cpp src/platform/MessageWindowLinux.cpp)
    # It asks the framework's header for its X11 declarations, which a batch would have read already.
    set_source_files_properties(src/platform/HostKeysLinux.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()

set(VANTOREL_EDITOR_SOURCES
    src/editor/PluginEditor.cpp
    src/editor/EditorWindowSize.cpp
    src/editor/EditorKeyboard.cpp
    src/editor/EditorBinding.cpp
    src/editor/EditorBackground.cpp
    src/editor/EditorCommands.cpp
    src/editor/EditorPictures.cpp
    src/editor/LookAndFeels.cpp
    src/editor/UiLanguage.cpp
    src/editor/DialogTexts.cpp
    src/editor/VBlankStandIn.cpp
    src/editor/EditorZoom.cpp
    src/editor/ControlTexts.cpp
    src/editor/PanelControls.cpp
    ${_platform_language})

target_sources(Vantorel PRIVATE ${VANTOREL_EDITOR_SOURCES})
