#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <string>

/** Compares a picture of the editor's panel (512 x 640 times a display scale) taken from a live
    window with the picture the renderer draws for the same settings at the same scale. The renderer's pin lights follow the audio it
    rendered, so a pin may be lit in one picture and not in the other; everything else must agree
    within a colour tolerance, which absorbs the windowing system's rounding. */
namespace panelmatch
{
constexpr int panelWidth = 512;
constexpr int panelHeight = 640;
constexpr int numPins = 10;

/** Where pin `i`'s slider sits in the panel at `scale`, and how tall its thumb is at 1. */
juce::Rectangle<int> pinColumn (int i, double scale = 1.0);
constexpr int thumbHeight = 37;

struct Difference
{
    /** Pixels outside the pin columns that differ by more than the tolerance. */
    int outsidePins = 0;
    /** For each pin column, the height of the band of rows that differ (0: none). A thumb only
        lit differently spans no more than a thumb; a thumb elsewhere spans more. */
    std::array<int, numPins> pinSpans{};
    /** The panel's scale: the expected picture's width over 512. */
    double scale = 1.0;

    bool matches() const;
    std::string describe() const;
};

/** `live` holds the panel with its top-left corner at `origin`; `expected` is 512 x 640 times
    the scale the panel is shown at. */
Difference compare (const juce::Image& live, juce::Point<int> origin, const juce::Image& expected, int tolerance = 48);

/** The origin in `live` where the panel agrees best with `expected`, searched over every place
    it fits; for a window whose title bar and banner the panel sits below. */
juce::Point<int> locate (const juce::Image& live, const juce::Image& expected);
} // namespace panelmatch
