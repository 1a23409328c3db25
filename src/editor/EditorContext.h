#pragma once

#include "plugin/Parameters.h"
#include "plugin/PinLights.h"
#include "update/UpdateServer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

/** What the editor is made from: the processor it edits (as any processor), the parameters its
    controls show, the pin lights, the server to ask about updates (none: ask nobody), whether the
    user turned that question off, and the file of the user's window size. */
struct EditorContext
{
    static constexpr int numKnobs = 5;

    juce::AudioProcessor& processor;
    VantorelBoolParameter& enable;
    std::array<VantorelFloatParameter*, numKnobs> knobs; // input, shape, attack, release, output
    std::array<VantorelFloatParameter*, PinLights::numPins> pins;
    const PinLights& pinLights;
    std::optional<UpdateServer> updateServer;
    /** Where the user's window size is kept (none: open at 100 % and remember nothing). */
    std::optional<juce::File> zoomSettings;
    /** The user turned the update check off (UpdatePreference), which the About box says; then
        updateServer is empty too. An owner that asks nobody for its own reasons leaves this false. */
    bool updateCheckOff = false;
};
