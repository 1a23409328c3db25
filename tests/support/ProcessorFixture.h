#pragma once

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>

/** Counts what the processor tells its listeners (hosts listen the same way). */
struct RecordingListener : juce::AudioProcessorListener
{
    std::map<int, int> changes;     ///< parameter index -> value notifications
    std::map<int, float> lastValue; ///< parameter index -> last normalised value sent
    int gestureBegins = 0, gestureEnds = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++changes[index];
        lastValue[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    int totalChanges() const
    {
        int total = 0;
        for (const auto& [index, count] : changes)
            total += count;
        return total;
    }
    void reset() { *this = RecordingListener(); }
};

/** Values of all sixteen parameters, in their order (every range is 0..1, so plain and
    normalised values are the same number). */
inline std::array<float, 16> parameterValues (VantorelAudioProcessor& p)
{
    std::array<float, 16> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = p.getParameters()[(int) i]->getValue();
    return values;
}

/** Stereo or mono layout, prepared at `rate` for blocks of `block` frames. */
inline void prepare (VantorelAudioProcessor& p, int channels, double rate = 48000.0, int block = 512)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}
