#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/** The user's size for the editor, as a factor of its designed 512 x 640. It belongs to the user,
    not to a project: it lives in a settings file of its own and never in the plug-in's state. */
namespace EditorZoom
{
constexpr float minimum = 0.75f;
constexpr float maximum = 2.0f;

/** The sizes the panel's context menu offers, in percent. */
constexpr std::array<int, 6> menuPercents{75, 100, 125, 150, 175, 200};

/** A zoom within minimum to maximum: 1 for a value that is no number, the nearer end otherwise. */
float sanitise (double zoom) noexcept;

/** Where new windows find the user's size: Vantorel/editor.settings under the user's
    configuration folder ($XDG_CONFIG_HOME when it is an absolute path, else ~/.config; the roaming
    application data folder on Windows). */
juce::File defaultSettingsFile();

/** The zoom stored in `file`; 1 when the file is missing, unreadable or holds no usable value. */
float load (const juce::File& file);

/** Stores `zoom` in `file`, keeping its other settings; the file is replaced only by a complete
    copy. Says whether it was written. */
bool save (const juce::File& file, float zoom);
} // namespace EditorZoom
