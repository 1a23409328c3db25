/*
 * Turns control values from 0 to 1 into text in dB or ms, and typed text back into control values.
 * Both directions use the same offset and scale, one adding and multiplying, the other subtracting
 * and dividing. A unit in typed text is ignored, so a number is taken to be in the control's own
 * unit.
 */
#include "editor/ControlTexts.h"

#include <cmath>
#include <optional>

namespace
{
const juce::String minusSign = juce::String::charToString ((juce::juce_wchar) 0x2212);

/** One unit per knob: the value in it is offset + scale * v. */
struct KnobUnit
{
    double offset;
    // May be negative but not zero, since toControl divides by it. Shape runs from 85 ms at 0 down
    // to 15 ms at 1.
    double scale;
    const char* unit;
};

// Input, shape (the curve's smoothing time, longest at 0), attack, release, output.
constexpr KnobUnit knobUnits[] = {
    {-20.0, 40.0, "dB"}, {85.0, -70.0, "ms"}, {0.001, 100.0, "ms"}, {15.0, 300.0, "ms"}, {-20.0, 40.0, "dB"},
};

const KnobUnit& unitOf (int knob) { return knobUnits[juce::jlimit (0, 4, knob)]; }

juce::String decibels (double db)
{
    // Rounded before the sign is chosen, so -0.04 reads "0.0 dB" without a minus.
    const auto rounded = std::round (db * 10.0) / 10.0;
    const auto magnitude = juce::String (std::abs (rounded), 1);
    if (rounded < 0.0)
        return minusSign + magnitude + " dB";
    return (rounded > 0.0 ? "+" : "") + magnitude + " dB";
}

// Three decimals below 1 ms, or the shortest attack, 0.001 ms, would read as zero.
juce::String milliseconds (double ms) { return juce::String (ms, ms < 1.0 ? 3 : 1) + " ms"; }

/** The first number in `text`, read whatever the locale. */
std::optional<double> numberIn (const juce::String& text)
{
    auto plain = text.replace (minusSign, "-").replaceCharacter (',', '.').trim();
    const auto start = plain.indexOfAnyOf ("+-.0123456789");
    if (start < 0)
        return std::nullopt;
    // Ends at the first character that can't belong to a number: "about −12,5 dB" leaves "-12.5".
    plain = plain.substring (start).initialSectionContainingOnly ("+-.0123456789");
    if (!plain.containsAnyOf ("0123456789"))
        return std::nullopt;
    const auto value = plain.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

// For shape, 50 ms gives (50 - 85) / -70 = 0.5. Out-of-range input is clamped: 30 dB on the input
// knob gives 1.25, so 1.
double toControl (double inUnits, double offset, double scale) { return juce::jlimit (0.0, 1.0, (inUnits - offset) / scale); }
} // namespace

namespace ControlTexts
{
juce::String pinTitle (int pinIndex)
{
    // Pins stand 3 dB apart, from 30 dB below zero at index 0 to 0 dB at index 10, which gets no
    // minus.
    const int inputLevel = 30 - 3 * pinIndex;
    return "Pin " + juce::String (pinIndex + 1) + " (" + (inputLevel > 0 ? minusSign : juce::String()) + juce::String (inputLevel) + " dB)";
}

juce::String pinValueText (double value, bool lit) { return decibels (27.0 * value - 30.0) + (lit ? ", active" : ""); }

juce::String knobValueText (int knob, double value)
{
    const auto& unit = unitOf (knob);
    const auto inUnits = unit.offset + unit.scale * value;
    return juce::String (unit.unit) == "dB" ? decibels (inUnits) : milliseconds (inUnits);
}

double pinValueFromText (const juce::String& text, double fallback)
{
    const auto number = numberIn (text);
    // The same -30 and 27 as in pinValueText; change them together.
    return number ? toControl (*number, -30.0, 27.0) : fallback;
}

double knobValueFromText (int knob, const juce::String& text, double fallback)
{
    const auto number = numberIn (text);
    const auto& unit = unitOf (knob);
    return number ? toControl (*number, unit.offset, unit.scale) : fallback;
}
} // namespace ControlTexts
