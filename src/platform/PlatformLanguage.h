#pragma once

#include <juce_core/juce_core.h>

/** The interface language the operating system's own settings ask for, as a tag such as "ja-JP";
    empty where the locale variables of the environment decide instead (Linux). One implementation
    per platform, chosen by the build. */
juce::String platformLanguageTag();
