#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Whether the user lets editors ask the vendor's server about a newer release. On unless turned
    off, by the environment variable VANTOREL_UPDATE_CHECK or by the line
    <VALUE name="UpdateCheck" val="0"/> in the user's editor.settings, the XML settings file that
    also keeps the editor's size.

    Both take the same words, in any case and with blanks around ignored: 0, off, false and no turn
    the check off; 1, on, true and yes turn it on. Any other value says nothing, and so do an empty
    or unset variable and a settings file that is missing or unreadable. A variable that says
    something wins over the file; the file decides only when the variable says nothing. */
namespace UpdatePreference
{
constexpr const char* environmentVariable = "VANTOREL_UPDATE_CHECK";
constexpr const char* settingsKey = "UpdateCheck";

/** On or off for one of the words above; nothing for any other text. */
std::optional<bool> readSwitch (const juce::String& text);

/** The decision from the variable's value (empty when it is not set) and the settings file. */
bool checkAllowed (const juce::String& environmentValue, const juce::File& settingsFile);

/** The decision from this process's environment and the given settings file. */
bool checkAllowedHere (const juce::File& settingsFile);
} // namespace UpdatePreference
