/*
 * Settles one yes-or-no question from two texts, the environment value first and the settings file
 * second, both through the same word parser. An empty optional hands the decision on, and if
 * neither text decides, the answer is yes.
 */
#include "update/UpdatePreference.h"

#include <juce_data_structures/juce_data_structures.h>

namespace UpdatePreference
{
std::optional<bool> readSwitch (const juce::String& text)
{
    const auto word = text.trim().toLowerCase();
    if (word == "0" || word == "off" || word == "false" || word == "no")
        return false;
    if (word == "1" || word == "on" || word == "true" || word == "yes")
        return true;
    return std::nullopt;
}

bool checkAllowed (const juce::String& environmentValue, const juce::File& settingsFile)
{
    if (const auto fromEnvironment = readSwitch (environmentValue))
        return *fromEnvironment;

    if (!settingsFile.existsAsFile())
        return true;

    // Read as the editor writes it; nothing is changed here, so nothing is written back.
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantorel";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay switches off the timed save that PropertiesFile would otherwise run after a
    // change.
    options.millisecondsBeforeSaving = -1;
    const juce::PropertiesFile settings (settingsFile, options);
    // A stored "maybe" yields an empty optional, which value_or turns into permission.
    return readSwitch (settings.getValue (settingsKey)).value_or (true);
}

bool checkAllowedHere (const juce::File& settingsFile)
{
    return checkAllowed (juce::SystemStats::getEnvironmentVariable (environmentVariable, {}), settingsFile);
}
} // namespace UpdatePreference
