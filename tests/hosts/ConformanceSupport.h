#pragma once

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantorel::hosts
{
/** The largest gain the plug-in can apply: +20 dB input, +27 dB from the lowest pin at the top,
    +20 dB output. Output beyond this times the input's peak means the engine ran away. */
constexpr float largestGain = 2240.0f;

/** Full-scale white noise, reproducible from `seed`. */
juce::AudioBuffer<float> whiteNoise (int channels, int frames, juce::int64 seed, float peak = 1.0f);

/** Noise whose level swells slowly through every pin's band, as programme material does. */
juce::AudioBuffer<float> swellingNoise (int channels, int frames, juce::int64 seed);

/** The largest magnitude in the buffer, or infinity if any sample is not finite. */
float peakOrInfinity (const juce::AudioBuffer<float>& audio);

/** Processes `audio` in place through `instance` in consecutive blocks whose sizes cycle
    through `blockSizes`. */
void processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, const std::vector<int>& blockSizes);

/** The sixteen parameter values as the plug-in itself saves them: read back through a fresh
    state from the instance, so they are the plug-in's values, not the host's cached copies. */
std::vector<float> savedParameterValues (PluginFormat format, juce::AudioPluginInstance& instance);

/** The formats every conformance test runs against, and the test names they give. */
inline auto bothFormats() { return testing::ValuesIn (hostedFormats); }
inline std::string formatTestName (const testing::TestParamInfo<PluginFormat>& info) { return formatName (info.param); }

/** `count` saved states of a fresh instance, each taken after setting every parameter to a
    random value; empty if the plug-in does not load. */
std::vector<juce::MemoryBlock> randomStates (PluginFormat format, int count, juce::int64 seed);

/** Runs the host's audio callback on a thread of its own until destroyed: stereo noise that
    swells through every band, in blocks of `blockSize`, checking every output sample. */
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& instance, int blockSize);
    ~AudioThread();

    /** Waits until at least `count` more blocks have been processed (or the thread has stopped). */
    void waitForBlocks (int count) const;

    int blocksProcessed() const noexcept { return blocks.load(); }
    /** The largest output magnitude seen, infinity once a sample was not finite. */
    float largestOutput() const noexcept { return largest.load(); }

private:
    void run();

    juce::AudioPluginInstance& instance;
    const int blockSize;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<float> largest{0.0f};
    std::thread thread;
};

/** Runs the message loop for `ms` milliseconds, as a host's idle time would. */
void runMessageLoop (int ms);
/** Runs the message loop until every call posted to it so far has run, for at most `limitMs`;
    says whether they all did. */
bool runPostedCalls (int limitMs = 2000);
} // namespace vantorel::hosts
