# How the framework's own sources compile. Their warnings are off, so a build shows our progress
# and our warnings (errors in our sources) instead of hundreds of lines from code we do not
# maintain; they are never batched with other files; in a sanitizer tree they skip the
# undefined-behaviour checks. Our sources keep their flags: only files under the framework's module
# folder are touched.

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
function(vantorel_framework_sources)
    file(GLOB _framework_sources
        ${JUCE_MODULES_DIR}/*/*.cpp ${JUCE_MODULES_DIR}/*/*.c
        ${JUCE_MODULES_DIR}/juce_audio_plugin_client/*/*.cpp)
    _vantorel_directories_below(${CMAKE_SOURCE_DIR} _dirs)
    set_property(SOURCE ${_framework_sources} DIRECTORY ${_dirs} APPEND PROPERTY COMPILE_OPTIONS -w)
    # Each of the framework's module files is a whole build of its own: never batched with others.
    set_property(SOURCE ${_framework_sources} DIRECTORY ${_dirs} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    # The undefined-behaviour checks watch our code and what it instantiates from the framework's
    # headers; in the framework's own module files they found nothing and made them much slower to
    # compile. Address and thread checks stay there: a fault of ours shows in them.
    if(VANTOREL_SANITIZE MATCHES "undefined")
        set_property(SOURCE ${_framework_sources} DIRECTORY ${_dirs} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=undefined)
    endif()
endfunction()
