/*
 * Makes repeatable test noise, sends it through hosted plug-ins and measures or saves what comes
 * out. The noise feeds a background loop that calls the plug-in block by block and publishes a
 * block count and a running peak through atomics, so another thread can wait for progress and read
 * the result. State helpers load a second plug-in of their own and let a block of silence run
 * before they read anything. The message loop helpers at the end belong on the message thread.
 */
#include "ConformanceSupport.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace vantorel::hosts
{
// Draws run channel by channel, so with one seed and length the first channel is the same whether
// one or two are asked for, while another length changes the later channels. Samples lie from
// -peak up to just below peak.
juce::AudioBuffer<float> whiteNoise (int channels, int frames, juce::int64 seed, float peak)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, peak * (2.0f * random.nextFloat() - 1.0f));
    return audio;
}

juce::AudioBuffer<float> swellingNoise (int channels, int frames, juce::int64 seed)
{
    auto audio = whiteNoise (channels, frames, seed);
    // The exponent goes from -3 at frame 0 (level 0.001) to 0 near frame 12083 (level 1) and is
    // back at -3 near frame 24166. All channels share one level per frame.
    for (int i = 0; i < frames; ++i)
    {
        // From -60 dB to 0 dB and back, about twice a second at 48 kHz.
        const auto level = std::pow (10.0f, -3.0f * (0.5f + 0.5f * std::cos ((float) i * 2.6e-4f)));
        for (int ch = 0; ch < channels; ++ch)
            audio.setSample (ch, i, audio.getSample (ch, i) * level);
    }
    return audio;
}

float peakOrInfinity (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto v = audio.getSample (ch, i);
            // A NaN has to be caught here, since std::max would keep the old peak when compared
            // with one. An empty buffer gives 0.
            if (!std::isfinite (v))
                return std::numeric_limits<float>::infinity();
            peak = std::max (peak, std::abs (v));
        }
    return peak;
}

// `blockSizes` must hold at least one size and its sizes must be positive, as the loop advances by
// them. With sizes 64 and 512, a buffer of 1000 frames is processed as 64, 512, 64 and a last
// block cut to 360.
void processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, const std::vector<int>& blockSizes)
{
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = 0; start < audio.getNumSamples();)
    {
        const auto frames = std::min (blockSizes[next++ % blockSizes.size()], audio.getNumSamples() - start);
        // This buffer refers to the caller's samples from `start` on instead of copying them,
        // which is what makes the processing in place.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, frames);
        instance.processBlock (block, midi);
        midi.clear();
        start += frames;
    }
}

std::vector<float> savedParameterValues (PluginFormat format, juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    HostedPlugin reader (format);
    // An empty result means the second plug-in did not load, so callers check the size before they
    // index.
    if (!reader.isLoaded())
        return {};
    reader.get().setStateInformation (state.getData(), (int) state.getSize());
    reader.settle();
    std::vector<float> values;
    for (auto* parameter : reader.parameters())
        values.push_back (parameter->getValue());
    return values;
}

std::vector<juce::MemoryBlock> randomStates (PluginFormat format, int count, juce::int64 seed)
{
    HostedPlugin source (format);
    if (!source.isLoaded())
        return {};
    juce::Random random (seed);
    std::vector<juce::MemoryBlock> states ((size_t) count);
    for (auto& state : states)
    {
        for (auto* p : source.parameters())
            p->setValueNotifyingHost (random.nextFloat());
        // Edits are queued until a block runs; without this the saved state could miss the values
        // just set.
        source.settle();
        source.get().getStateInformation (state);
    }
    return states;
}

//==============================================================================
AudioThread::AudioThread (juce::AudioPluginInstance& instanceToRun, int blockSizeToUse)
    : instance (instanceToRun), blockSize (blockSizeToUse), thread ([this] { run(); })
{
}

// The flag goes first, or the join would wait for a loop that does not end. A block in progress is
// finished, so the plug-in must outlive this object.
AudioThread::~AudioThread()
{
    stop.store (true);
    thread.join();
}

void AudioThread::waitForBlocks (int count) const
{
    // A block already running at the call counts towards the target: from 10 finished blocks, a
    // count of 4 waits for 14, though the eleventh may have started earlier. Ask for at least two
    // to be sure that one ran entirely after the call.
    const auto target = blocks.load() + count;
    while (blocks.load() < target && thread.joinable() && !stop.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

void AudioThread::run()
{
    constexpr int cycleFrames = 1 << 16;
    const auto source = swellingNoise (2, cycleFrames, 11);
    // At least two channels, because the stereo source is copied into the first two whatever the
    // plug-in reports.
    const auto channels = std::max (2, std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()));
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    // The modulus keeps `position + blockSize` inside the source, so `blockSize` must stay below
    // 65536. With 512 it is 65024, and the position returns to 0 after 127 blocks.
    for (int position = 0; !stop.load(); position = (position + blockSize) % (cycleFrames - blockSize))
    {
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, position, blockSize);

        {
            // As JUCE's own players do: the hosted instance guards what other host threads change
            // (an LV2 state restore writes its control ports) with this lock.
            const juce::ScopedLock lock (instance.getCallbackLock());
            instance.processBlock (block, midi);
        }
        midi.clear();

        const auto peak = peakOrInfinity (block);
        // Load and store need no exchange loop, as this thread is the sole writer. The peak is
        // stored before the count goes up, so whoever sees the new count also sees this block's
        // peak.
        if (peak > largest.load())
            largest.store (peak);
        blocks.fetch_add (1);
        std::this_thread::yield();
    }
}

void runMessageLoop (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// The flag is shared with the posted call, so a call that runs after the time limit still writes
// to valid memory.
bool runPostedCalls (int limitMs)
{
    // Calls run in the order they were posted: once this one has, so has every earlier one.
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (!*done && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return *done;
}
} // namespace vantorel::hosts
