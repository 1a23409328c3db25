// A long run of the built plug-in as a busy session would drive it: audio faster than real time
// in blocks of changing size, every parameter automated at random, and states and programs
// applied from another host thread. Output must stay finite and bounded and memory flat.
//
// VANTOREL_SOAK_SECONDS sets the audio time per format (default 60 s; 600 for the full run).
#include "hosts/ConformanceSupport.h"
#include "support/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>

namespace vantorel::hosts
{
namespace
{
    double soakSeconds()
    {
        const auto* text = std::getenv ("VANTOREL_SOAK_SECONDS");
        const auto seconds = text != nullptr ? std::atof (text) : 60.0;
        return seconds > 0.0 ? seconds : 60.0;
    }

    std::size_t residentBytes()
    {
        std::ifstream statm ("/proc/self/statm");
        std::size_t total = 0, resident = 0;
        statm >> total >> resident;
        return resident * (std::size_t) sysconf (_SC_PAGESIZE);
    }

    class Soak : public testing::TestWithParam<PluginFormat>
    {
    };

    TEST_P (Soak, LongRunWithAutomationStatesAndPrograms)
    {
        constexpr int maximumBlock = 2048;
        HostedPlugin plugin (GetParam(), sampleRate, maximumBlock);
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        auto& instance = plugin.get();
        const auto params = plugin.parameters();
        ASSERT_EQ (params.size(), (size_t) numParameters);

        const auto states = randomStates (GetParam(), 4, 71);
        ASSERT_EQ (states.size(), 4u);

        const auto totalFrames = (juce::int64) (soakSeconds() * sampleRate);
        std::atomic<juce::int64> framesDone{0};
        std::atomic<bool> finished{false};
        std::atomic<float> largest{0.0f};
        std::atomic<int> stateChanges{0}, programChanges{0};

        // The helpers act on audio time, not wall time, so a run faster than real time still
        // gets its full share of changes: all parameters every 5 ms, a state or a program every
        // 50 ms. The audio thread waits for a helper that falls more than one step behind.
        const auto automationStep = (juce::int64) (0.005 * sampleRate), stateStep = (juce::int64) (0.05 * sampleRate);
        std::atomic<juce::int64> automationSteps{0}, stateSteps{0};
        const auto waitForAudioTime = [&] (juce::int64 frame)
        {
            while (framesDone.load() < frame && !finished.load())
                std::this_thread::yield();
            return !finished.load();
        };

        std::thread audio (
            [&]
            {
                constexpr int cycleFrames = 1 << 17;
                const auto source = swellingNoise (2, cycleFrames + maximumBlock, 73);
                juce::AudioBuffer<float> block (2, maximumBlock);
                juce::MidiBuffer midi;
                juce::Random random (74);
                for (juce::int64 done = 0; done < totalFrames;)
                {
                    while (done / automationStep > automationSteps.load() + 1 || done / stateStep > stateSteps.load() + 1)
                        std::this_thread::yield();

                    const auto frames = 16 + random.nextInt (maximumBlock - 15);
                    const auto position = (int) (done % cycleFrames);
                    block.setSize (2, frames, false, false, true);
                    for (int ch = 0; ch < 2; ++ch)
                        block.copyFrom (ch, 0, source, ch, position, frames);
                    {
                        const juce::ScopedLock lock (instance.getCallbackLock()); // as JUCE's players do
                        instance.processBlock (block, midi);
                    }
                    midi.clear();
                    const auto peak = peakOrInfinity (block);
                    if (peak > largest.load())
                        largest.store (peak);
                    done += frames;
                    framesDone.store (done);
                }
                finished.store (true);
            });

        std::atomic<int> helpersRunning{2};
        std::thread automation (
            [&]
            {
                juce::Random random (75);
                for (juce::int64 step = 1; waitForAudioTime (step * automationStep); ++step)
                {
                    for (size_t i = 0; i < params.size(); ++i)
                        params[i]->setValueNotifyingHost (i == 0 ? (random.nextInt (10) == 0 ? 0.0f : 1.0f) : random.nextFloat());
                    automationSteps.store (step);
                }
                --helpersRunning;
            });

        // JUCE's LV2 host adds each selected preset's resource to its world and never removes
        // it, so selections there cost the host time and memory: a bounded number of them.
        const int maxProgramChanges = GetParam() == PluginFormat::lv2 ? 40 : std::numeric_limits<int>::max();
        std::thread stateAndPrograms (
            [&]
            {
                juce::Random random (76);
                for (juce::int64 step = 1; waitForAudioTime (step * stateStep); ++step)
                {
                    if (random.nextBool())
                    {
                        const auto& state = states[(size_t) random.nextInt ((int) states.size())];
                        instance.setStateInformation (state.getData(), (int) state.getSize());
                        juce::MemoryBlock saved;
                        instance.getStateInformation (saved);
                        ++stateChanges;
                    }
                    else if (programChanges.load() < maxProgramChanges)
                    {
                        instance.setCurrentProgram (random.nextInt (instance.getNumPrograms()));
                        ++programChanges;
                    }
                    stateSteps.store (step);
                }
                --helpersRunning;
            });

        // This thread is the host's message thread: it serves the wrappers and takes the
        // memory checkpoints, one per tenth of the run.
        std::vector<std::size_t> resident;
        juce::int64 nextCheckpoint = totalFrames / 10;
        while (!finished.load())
        {
            runMessageLoop (10);
            if (framesDone.load() >= nextCheckpoint)
            {
                resident.push_back (residentBytes());
                nextCheckpoint += totalFrames / 10;
            }
        }
        // A host thread may be waiting for this one: keep serving until the helpers are done.
        while (helpersRunning.load() > 0)
            runMessageLoop (5);
        audio.join();
        automation.join();
        stateAndPrograms.join();
        runMessageLoop (10);
        resident.push_back (residentBytes());

        std::cout << formatName (GetParam()) << " soak: " << framesDone.load() / sampleRate << " s of audio, " << stateChanges.load()
                  << " states and " << programChanges.load() << " programs applied, largest output " << largest.load() << ", resident MB:";
        for (const auto bytes : resident)
            std::cout << " " << juce::String ((double) bytes / 1.0e6, 1);
        std::cout << std::endl;

        EXPECT_LE (largest.load(), largestGain);
        EXPECT_GT (stateChanges.load(), 0);
        EXPECT_GT (programChanges.load(), 0);

        // After the warm-up (the first two tenths) the footprint stays flat. Sanitizer runtimes
        // keep freed memory in quarantine, so there the figures are only printed.
        if (!VANTOREL_RUNTIME_OWNS_ALLOCATOR && resident.size() >= 3)
        {
            EXPECT_LE (resident.back(), resident[1] + (std::size_t) (4 << 20)) << "memory grows during the run";
        }

        // The instance is still in order: a state applied now is what it saves. The block
        // first delivers the automation the host still holds, which would land after the state.
        runMessageLoop (50);
        plugin.settle();
        instance.setStateInformation (states[0].getData(), (int) states[0].getSize());
        plugin.settle();
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        EXPECT_EQ (saved, states[0]);
    }

    INSTANTIATE_TEST_SUITE_P (Formats, Soak, bothFormats(), formatTestName);
} // namespace
} // namespace vantorel::hosts
