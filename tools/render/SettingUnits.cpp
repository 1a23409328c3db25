#include "SettingUnits.h"

#include "Numbers.h"
#include "RenderOptions.h"
#include "engine/EngineMath.h"

#include <cmath>

namespace
{
/** One parameter's unit and the engine's mapping to it from the 0..1 value. */
struct Mapping
{
    const char* unit; ///< "dB", "ms", or "" for the switch
    double (*fromValue) (float);
    const char* example; ///< a value in the unit as it is written on the command line
};

Mapping mappingFor (const juce::String& id)
{
    using namespace vantorel;
    if (id == "dbInput" || id == "dbOutput")
        return {"dB", gainDbFromValue, "+3dB"};
    if (id == "dbShape")
        return {"ms", shapeMsFromValue, "50ms"};
    if (id == "dbAttack")
        return {"ms", attackMsFromValue, "20ms"};
    if (id == "dbRelease")
        return {"ms", releaseMsFromValue, "120ms"};
    if (id.startsWith ("dbPin_"))
        return {"dB", pinOutputDbFromValue, "-15dB"};
    return {"", nullptr, ""};
}

/** Up to three decimals, trailing zeros dropped: 15, 0.001, 100.001. */
std::string shortNumber (double value)
{
    auto text = formatFixed (value, 3);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

/** "0..1 or a level from -20 to 20 dB, e.g. +3dB": the forms a value of `mapping` may take. */
juce::String acceptedForms (const Mapping& mapping)
{
    const double at0 = mapping.fromValue (0.0f), at1 = mapping.fromValue (1.0f);
    const juce::String unit (mapping.unit);
    return "0..1 or " + juce::String (unit == "dB" ? "a level" : "a time") + " from " + shortNumber (std::min (at0, at1)) + " to " +
           shortNumber (std::max (at0, at1)) + " " + unit + ", e.g. " + mapping.example;
}
} // namespace

double parseSettingValue (const juce::String& id, const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto bad = [&] (const juce::String& why)
    { return UsageError (("value of " + id + " " + why + ": '" + text + "'").toStdString()); };
    const auto mapping = mappingFor (id);
    if (const auto plain = parseNumber (trimmed.toStdString()))
    {
        if ((*plain >= 0.0 && *plain <= 1.0) || (mapping.fromValue == nullptr && id != "dbEnable"))
            return *plain; // unknown parameters are named by the caller
        if (id == "dbEnable")
            throw bad ("is on, off, 1 or 0");
        // A number in the unit's range lost its unit, often to a space the shell split off ("+3 dB").
        const double at0 = mapping.fromValue (0.0f), at1 = mapping.fromValue (1.0f);
        const bool inUnitRange = *plain >= std::min (at0, at1) && *plain <= std::max (at0, at1);
        throw UsageError (("value of " + id + " is " + acceptedForms (mapping) + ", not '" + text + "'" +
                           (inUnitRange ? "; for " + trimmed + " " + mapping.unit + " write " + trimmed + mapping.unit + ", with no space"
                                        : juce::String()))
                              .toStdString());
    }

    if (id == "dbEnable")
    {
        const auto word = trimmed.toLowerCase();
        if (word == "on")
            return 1.0;
        if (word == "off")
            return 0.0;
        throw bad ("is on, off, 1 or 0");
    }

    if (mapping.fromValue == nullptr)
        return NAN; // unknown parameters are named by the caller

    const juce::String unit (mapping.unit);
    if (!trimmed.endsWithIgnoreCase (unit))
        throw bad ("is " + acceptedForms (mapping));
    const auto number = parseNumber (trimmed.dropLastCharacters (unit.length()).trimEnd().toStdString());
    if (!number.has_value())
        throw bad ("is not a number of " + unit);

    // Every mapping is a straight line, so two points give its inverse.
    const double at0 = mapping.fromValue (0.0f), at1 = mapping.fromValue (1.0f);
    const double value = (*number - at0) / (at1 - at0);
    // Half a grid step of slack lets the ends of the range be written as they are printed.
    if (!(value >= -0.0005 && value <= 1.0005))
        throw bad ("must be within " + juce::String (shortNumber (std::min (at0, at1))) + " to " +
                   juce::String (shortNumber (std::max (at0, at1))) + " " + unit);
    return std::clamp (std::round (value * 1000.0) / 1000.0, 0.0, 1.0);
}

std::string describeSetting (const juce::String& id, double value)
{
    if (id == "dbEnable")
        return value >= 0.5 ? "on" : "off";
    const auto mapping = mappingFor (id);
    if (mapping.fromValue == nullptr)
        return "";
    const double inUnit = mapping.fromValue ((float) value);
    if (juce::String (mapping.unit) == "dB")
        return (inUnit > 0.0 ? "+" : "") + formatFixed (inUnit, 2) + " dB";
    return formatFixed (inUnit, 3) + " ms";
}
