#pragma once

#include "editor/EditorContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** Where the panel's parts sit in its 512 x 640 layout, and how its readouts count, shared by the
    files that build, bind and draw the editor. */
namespace PanelLayout
{
struct KnobRow
{
    const char* parameterId;
    double doubleClickValue;
    int dragPixelsForFullRange;
};

// In knob order: input, shape, attack, release, output.
constexpr std::array<KnobRow, EditorContext::numKnobs> knobTable{{
    {"dbInput", 0.5, 500},
    {"dbShape", 0.64, 500},
    {"dbAttack", 0.15, 500},
    {"dbRelease", 0.2, 1000},
    {"dbOutput", 0.5, 500},
}};

constexpr int knobLeft (int k) { return 23 + 98 * k; }
constexpr int knobTop = 473;
constexpr int knobSize = 74;
constexpr int pinLeft (int i) { return 72 + 38 * i; }
constexpr int displayLeft (int k) { return 20 + 98 * k; }
constexpr int displayTop = 576;
constexpr int displayCells = 5;

inline juce::Image picture (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

/** The readouts use their own units: dB for the gains, ms for the times, 0..100 for shape. */
inline double displayValueFor (int knob, double v)
{
    switch (knob)
    {
    case 0:
    case 4:
        return 40.0 * v - 20.0;
    case 1:
        return 100.0 * v;
    case 2:
        return 100.0 * v + 0.1;
    default:
        return 300.0 * v + 15.0;
    }
}
} // namespace PanelLayout
