#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The value `text` gives parameter `id` in its 0..1 form: a plain number as it is, or a value
    with the unit the engine maps that parameter to ("+3dB", "-1.5 dB", "50ms", "off"), turned
    back through the engine's own formula and put on the parameter's 0.001 grid. Throws
    UsageError for a unit that does not fit `id` or a value outside its range, naming the range. */
double parseSettingValue (const juce::String& id, const juce::String& text);

/** `value` (0..1) of parameter `id` in its unit, e.g. "+3.00 dB", "50.0 ms", "on". */
std::string describeSetting (const juce::String& id, double value);
