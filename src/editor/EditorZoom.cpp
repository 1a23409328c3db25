#include "editor/EditorZoom.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>

namespace
{
constexpr const char* zoomKey = "editorZoomPercent";

// The framework writes a complete temporary copy and renames it over the file, so two hosts
// saving at once leave one whole file, never a mix.
juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options result;
    result.applicationName = "Vantorel";
    result.storageFormat = juce::PropertiesFile::storeAsXML;
    result.millisecondsBeforeSaving = -1; // saved only when asked
    return result;
}
} // namespace

namespace EditorZoom
{
float sanitise (double zoom) noexcept
{
    if (!std::isfinite (zoom) || zoom <= 0.0)
        return 1.0f;
    return (float) juce::jlimit ((double) minimum, (double) maximum, zoom);
}

juce::File defaultSettingsFile()
{
#if JUCE_WINDOWS
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#else
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg) : juce::File ("~/.config");
#endif
    return base.getChildFile ("Vantorel").getChildFile ("editor.settings");
}

float load (const juce::File& file)
{
    if (!file.existsAsFile())
        return 1.0f;
    juce::PropertiesFile settings (file, options());
    if (!settings.containsKey (zoomKey))
        return 1.0f;
    const auto text = settings.getValue (zoomKey).trim();
    // Whole percent only: anything else in the file is not ours to guess at.
    if (text.isEmpty() || !text.containsOnly ("0123456789") || text.length() > 3)
        return 1.0f;
    return sanitise (text.getIntValue() / 100.0);
}

bool save (const juce::File& file, float zoom)
{
    if (!file.getParentDirectory().createDirectory())
        return false;
    juce::PropertiesFile settings (file, options());
    settings.setValue (zoomKey, juce::roundToInt (sanitise (zoom) * 100.0f));
    return settings.save();
}
} // namespace EditorZoom
