// Loads the installed VST3 and LV2 through JUCE's hosting classes and runs audio through each:
// at the default settings a -20 dBFS tone leaves about 5 dB louder (the output gain).

#include "HostedPlugin.h"

#include <cmath>
#include <iostream>

namespace
{
using vantorel::hosts::HostedPlugin;
using vantorel::hosts::PluginFormat;

// Pools the squares of the samples from `from` onward over all channels into one mean and turns
// that into dB. `from` must lie below the sample count; silence gives minus infinity.
double rmsDb (const juce::AudioBuffer<float>& audio, int from)
{
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = from; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (ch, i) * audio.getSample (ch, i);
    return 10.0 * std::log10 (sum / (audio.getNumChannels() * (audio.getNumSamples() - from)));
}

bool check (PluginFormat format)
{
    const auto* name = vantorel::hosts::formatName (format);
    HostedPlugin plugin (format);
    if (!plugin.isLoaded())
    {
        std::cout << "FAIL: " << name << " not loaded: " << plugin.getError() << "\n";
        return false;
    }

    const auto& description = plugin.get().getPluginDescription();
    const auto parameters = plugin.parameters().size();
    juce::AudioBuffer<float> tone (2, 2 * (int) vantorel::hosts::sampleRate);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i,
                            0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / vantorel::hosts::sampleRate));
    // Only the second half of the two-second tone is measured, so the plug-in has the first half
    // to settle. This reading must come before process, which overwrites `tone`. A sine with a
    // peak of 0.1 reads about -23 dB RMS here, but only the difference counts.
    const double before = rmsDb (tone, tone.getNumSamples() / 2);
    plugin.process (tone);
    const double gainDb = rmsDb (tone, tone.getNumSamples() / 2) - before;

    std::cout << name << ": " << description.name << " " << description.version << " from " << description.fileOrIdentifier << ", "
              << parameters << " parameters, gain at -20 dBFS " << juce::String (gainDb, 2) << " dB\n";
    // The window of 3 to 7 dB leaves 2 dB on either side of the expected 5.
    const bool ok = description.name == "Vantorel" && parameters == (size_t) vantorel::hosts::numParameters && gainDb > 3.0 && gainDb < 7.0;
    if (!ok)
        std::cout << "FAIL: " << name << " is not the plug-in expected\n";
    return ok;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    // Both results are taken before they are combined, so a failed VST3 does not keep the LV2 from
    // being checked.
    const bool vst3 = check (PluginFormat::vst3);
    const bool lv2 = check (PluginFormat::lv2);
    return vst3 && lv2 ? 0 : 1;
}
