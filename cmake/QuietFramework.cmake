# The framework's own sources compile with their warnings off, so a build shows our progress and
# our warnings (errors in our sources) instead of hundreds of lines from code we do not maintain.
# Our sources keep their flags: only files under the framework's module folder are touched.

function(_vantorel_directories_below dir out)
    get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    set(_all ${dir})
    foreach(_sub IN LISTS _subdirs)
        _vantorel_directories_below(${_sub} _below)
        list(APPEND _all ${_below})
    endforeach()
    set(${out} ${_all} PARENT_SCOPE)
endfunction()

# Call once every target is defined: source properties are set per directory that uses them.
function(vantorel_quiet_framework)
    file(GLOB _framework_sources
        ${JUCE_MODULES_DIR}/*/*.cpp ${JUCE_MODULES_DIR}/*/*.c
        ${JUCE_MODULES_DIR}/juce_audio_plugin_client/*/*.cpp)
    _vantorel_directories_below(${CMAKE_SOURCE_DIR} _dirs)
    set_property(SOURCE ${_framework_sources} DIRECTORY ${_dirs} APPEND PROPERTY COMPILE_OPTIONS -w)
endfunction()
