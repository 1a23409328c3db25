# Declares the LV2 plug-in's class in the Turtle the framework's helper has just written: the
# helper calls every effect a plain lv2:Plugin, and hosts sort their plug-in lists by the class.
# Run as a post-build step after the helper:
#   cmake -DBUNDLE=<built .lv2 folder> -DPLUGIN_CLASS=lv2:CompressorPlugin -P Lv2PluginClass.cmake
# Running it again changes nothing. It fails when the helper's statement is not there exactly once,
# so that a framework writing its Turtle differently cannot leave the class out unnoticed.

if(NOT BUNDLE OR NOT PLUGIN_CLASS)
    message(FATAL_ERROR "Lv2PluginClass.cmake needs -DBUNDLE=<folder> and -DPLUGIN_CLASS=<class>")
endif()

set(_plain "\ta lv2:Plugin ;\n")
set(_classed "\ta lv2:Plugin, ${PLUGIN_CLASS} ;\n")

foreach(_name manifest.ttl dsp.ttl)
    set(_file "${BUNDLE}/${_name}")
    if(NOT EXISTS "${_file}")
        message(FATAL_ERROR "${_file} is missing: the LV2 helper did not write it")
    endif()
    file(READ "${_file}" _text)

    # Counted by what removing them takes away: the statement holds a ';', which lists would split at.
    string(REPLACE "${_plain}" "" _without "${_text}")
    string(LENGTH "${_text}" _before)
    string(LENGTH "${_without}" _after)
    string(LENGTH "${_plain}" _size)
    math(EXPR _plain_count "(${_before} - ${_after}) / ${_size}")
    string(FIND "${_text}" "${_classed}" _classed_at)

    if(_plain_count EQUAL 1 AND _classed_at EQUAL -1)
        string(REPLACE "${_plain}" "${_classed}" _text "${_text}")
        file(WRITE "${_file}" "${_text}")
    elseif(NOT (_plain_count EQUAL 0 AND NOT _classed_at EQUAL -1))
        message(FATAL_ERROR "${_file}: expected one statement 'a lv2:Plugin ;' to add ${PLUGIN_CLASS} to, "
                            "found ${_plain_count}")
    endif()
endforeach()
