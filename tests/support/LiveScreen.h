#pragma once

#include <juce_graphics/juce_graphics.h>

/** The real screen, as a person in front of it sees and uses it: its pixels and the system's own
    mouse. Coordinates are physical screen pixels. One implementation per platform. */
namespace livescreen
{
/** What the screen shows in `area` now, as an RGB image; invalid if the screen cannot be read. */
juce::Image grab (juce::Rectangle<int> area);

/** Presses the left button at `from`, moves to `to` in steps, and releases it there, through
    the system's input queue. False if the system refused the input. */
bool drag (juce::Point<int> from, juce::Point<int> to);

/** A left click at `at`. */
inline bool click (juce::Point<int> at) { return drag (at, at); }

/** Two left clicks at `at`, close enough together for the system to count a double-click. */
bool doubleClick (juce::Point<int> at);

/** Keys a host and a keyboard user press, by their role rather than any platform's code. */
enum class Key
{
    tab,
    escape,
    space,
    home,
    del,
    left,
    up
};

/** Presses and releases `key` through the system's input queue, as a person at the keyboard: it
    goes to whichever window has the keyboard. False if the system refused the input. */
bool type (Key key);
} // namespace livescreen
