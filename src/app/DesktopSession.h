#pragma once

#include <juce_core/juce_core.h>

/** Why no window can open here, in a few words for the terminal ("DISPLAY is not set"); empty
    when the desktop session can take one. Asked before anything of the window system is touched,
    which without a display would fail far from the reason. One implementation per platform. */
juce::String missingDesktopSession();
