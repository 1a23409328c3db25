# The plug-in: one shared code target, wrapped as VST3, LV2 and Standalone. Tools and tests
# link the same target through vantorel_use_shared_code().

if(NOT DEFINED VANTOREL_FORMATS)
    set(VANTOREL_FORMATS VST3 LV2 Standalone)
endif()

juce_add_plugin(Vantorel
    PRODUCT_NAME "${VANTOREL_PRODUCT_NAME}"
    COMPANY_NAME "${VANTOREL_COMPANY_NAME}"
    BUNDLE_ID "${VANTOREL_BUNDLE_ID}"
    VERSION "${VANTOREL_VERSION}"
    PLUGIN_MANUFACTURER_CODE "${VANTOREL_MANUFACTURER_CODE}"
    PLUGIN_CODE "${VANTOREL_PLUGIN_CODE}"
    FORMATS ${VANTOREL_FORMATS}
    LV2URI "${VANTOREL_LV2_URI}"
    VST3_CATEGORIES Fx Dynamics
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    NEEDS_CURL TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE)

set(VANTOREL_SOURCES
    src/plugin/PluginProcessor.cpp
    src/plugin/Parameters.cpp
    src/plugin/ProgramSet.cpp
    src/plugin/StateBlob.cpp
    src/update/UpdateCheck.cpp
    src/update/UpdatePreference.cpp)

target_sources(Vantorel PRIVATE ${VANTOREL_SOURCES})
target_include_directories(Vantorel PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")

# Our own code is warning-free. On the target, not on each file: the framework's sources compile
# with warnings off, so it reaches ours alone, and files without options of their own can be batched.
target_compile_options(Vantorel PRIVATE -Werror)

target_compile_definitions(Vantorel
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_CURL=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_FLAC=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_JACK=1
        JUCE_ALSA=1
        VANTOREL_VERSION_TEXT="${VANTOREL_VERSION}"
        VANTOREL_VENDOR_HOST="${VANTOREL_VENDOR_HOST}")

target_link_libraries(Vantorel
    PRIVATE
        juce::juce_audio_utils
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The LV2 wrapper does not receive LV2URI from juce_add_plugin in this JUCE version.
if(TARGET Vantorel_LV2)
    target_compile_definitions(Vantorel_LV2 PRIVATE JucePlugin_LV2URI="${VANTOREL_LV2_URI}")
    # Its Turtle helper knows no class but "plug-in"; this runs after it, as a later post-build step.
    add_custom_command(TARGET Vantorel_LV2 POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DBUNDLE=$<TARGET_FILE_DIR:Vantorel_LV2> -DPLUGIN_CLASS=lv2:CompressorPlugin
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Lv2PluginClass.cmake
        VERBATIM)
endif()

# The application is our own on the framework's window: it answers --help and --version, and
# without a desktop says so instead of failing inside the window system.
if(TARGET Vantorel_Standalone)
    if(WIN32)
        set(_app_platform src/app/DesktopSessionWindows.cpp src/app/JackMessagesWindows.cpp)
    else()
        set(_app_platform src/app/DesktopSessionLinux.cpp src/app/JackMessagesLinux.cpp)
    endif()
    target_sources(Vantorel_Standalone PRIVATE src/app/StandaloneApplication.cpp src/app/LaunchOptions.cpp ${_app_platform})
    target_compile_definitions(Vantorel_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
    target_compile_options(Vantorel_Standalone PRIVATE -Werror) # the framework's sources compile with warnings off
    target_link_libraries(Vantorel_Standalone PRIVATE ${CMAKE_DL_LIBS})
endif()

function(vantorel_use_shared_code target)
    target_link_libraries(${target} PRIVATE Vantorel)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Vantorel,COMPILE_DEFINITIONS>)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Vantorel,INCLUDE_DIRECTORIES>)
    target_compile_options(${target} PRIVATE -Werror $<TARGET_PROPERTY:Vantorel,INTERFACE_COMPILE_OPTIONS>)
endfunction()
