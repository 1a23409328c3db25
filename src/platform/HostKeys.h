#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The keyboard belongs to the host that embeds a plug-in's panel: a click on the panel must not
    take it, and keys the panel does not use go back. One implementation per platform, chosen by
    the build. Message thread only. */
namespace HostKeys
{
/** Leaves the system's keyboard focus with the host when the user clicks `panel`, a plug-in's
    panel: the framework asks for the focus on every mouse press, which would take the host's
    shortcuts away. While `panel` is watched such a request for its window is dropped, unless the
    panel takes the keys on purpose (takeKeys). Nothing to do where the platform does not ask. */
void leaveWithHost (juce::Component& panel);
/** Stops watching `panel`; call before it goes. */
void forget (juce::Component& panel);

/** Whether `panel` is watched and sits in a host's window, so that the keys stay with the host
    until the user brings them in. False for a program's own window (the Standalone's). */
bool keepsKeysWithHost (const juce::Component& panel);

/** Whether the window holding `panel` has the system's keyboard focus. */
bool windowHasKeys (const juce::Component& panel);

/** Runs `focusControl`, which gives a control of `panel` the keyboard, allowing the panel's window
    to take the system's focus: the user asked for the keys (Tab the host passed on, or the
    panel's own way in). Remembers which window had the keys, to give them back. */
void takeKeys (juce::Component& panel, const std::function<void()>& focusControl);

/** Gives the system's keyboard focus back to the window that had it before takeKeys, or else to
    the host's window. False, doing nothing, when `panel` is not kept with a host or its window
    does not hold the focus. */
bool giveKeysBack (juce::Component& panel);

/** Sends `key`, which nothing in `panel` used while its window held the keyboard, to the host's
    own window after giving the keys back. False, doing nothing, where the panel is not kept with
    a host, its window does not hold the keyboard (the host already had the key), or the host's
    window does not take keys. */
bool passOn (juce::Component& panel, const juce::KeyPress& key);
} // namespace HostKeys
