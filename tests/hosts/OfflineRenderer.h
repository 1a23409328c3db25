#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vantorel::hosts
{
/** Four seconds of deterministic stereo at 48 kHz: a tone with a little noise whose level steps
    between quiet and loud passages, with different content on the two channels. */
juce::AudioBuffer<float> makeTestSignal();

/** Writes 32-bit float WAV. */
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate);

/** Reads a whole WAV file; false if it cannot be read. */
bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& rate);

/** Runs the project's offline renderer on `input` with 512-frame blocks, writing `output`.
    Returns the renderer's exit code (or -1 if it did not start or finish); `log` gets its output. */
int runOfflineRenderer (const juce::File& input, const juce::File& output, const juce::StringArray& extraArguments, juce::String& log);
} // namespace vantorel::hosts
