#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keys a plug-in's panel does not use belong to the host that embeds it. One implementation per
    platform, chosen by the build. */
namespace HostKeys
{
/** Sends `key`, which nothing in `panel` used, on to the host's window that embeds the panel's
    window. False when that window has no host (a program's own window) or when the platform's
    windows already hand unused keys to their parent (Windows). Message thread only. */
bool passOn (juce::Component& panel, const juce::KeyPress& key);
} // namespace HostKeys
