#pragma once

#include <juce_core/juce_core.h>

/** What a screen reader says of each control: titles, and values in the engine's own units
    ("−12.0 dB", "40.2 ms") rather than the 0..1 the controls hold. */
namespace ControlTexts
{
/** "Pin 5 (−18 dB)" for index 4: the pin's number and the input level it stands at. */
juce::String pinTitle (int pinIndex);

/** The pin's output level, with ", active" while its light is on. */
juce::String pinValueText (double value, bool lit);

/** Knob `knob` (input, shape, attack, release, output) at `value`, in dB or ms. */
juce::String knobValueText (int knob, double value);

/** The control value for a text a reader typed, in the units above or as a bare number; a minus
    may be U+2212 and the decimal mark a comma. `fallback` for text without a number. */
double pinValueFromText (const juce::String& text, double fallback);
double knobValueFromText (int knob, const juce::String& text, double fallback);
} // namespace ControlTexts
