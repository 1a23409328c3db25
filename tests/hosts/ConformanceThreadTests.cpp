// Conformance of the built plug-ins while audio runs on a thread of its own: automation, state
// and programs from other host threads, and the editor on the message thread.
#include "ConformanceSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantorel::hosts
{
namespace
{
    class ConformanceThreads : public testing::TestWithParam<PluginFormat>
    {
    protected:
        void SetUp() override
        {
            plugin = std::make_unique<HostedPlugin> (GetParam());
            ASSERT_TRUE (plugin->isLoaded()) << plugin->getError();
        }

        void TearDown() override
        {
            audio.reset();
            plugin.reset();
        }

        void startAudio() { audio = std::make_unique<AudioThread> (plugin->get(), blockSize); }

        std::unique_ptr<HostedPlugin> plugin;
        std::unique_ptr<AudioThread> audio;
    };

    TEST_P (ConformanceThreads, RandomAutomationOfEveryParameterWhileAudioRuns)
    {
        const auto params = plugin->parameters();
        ASSERT_EQ (params.size(), (size_t) numParameters);
        startAudio();

        std::vector<float> last (numParameters);
        std::thread automation (
            [&]
            {
                juce::Random random (99);
                for (int round = 0; round < 300; ++round)
                {
                    for (size_t i = 0; i < params.size(); ++i)
                    {
                        // The switch stays on mostly, so the engine keeps working under the changes.
                        last[i] = i == 0 ? (random.nextInt (8) == 0 ? 0.0f : 1.0f) : random.nextFloat();
                        params[i]->setValueNotifyingHost (last[i]);
                    }
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            });
        automation.join();
        audio->waitForBlocks (4);
        const auto largest = audio->largestOutput();
        audio.reset();
        plugin->settle();

        EXPECT_LE (largest, largestGain);
        // The plug-in ends at the values the host set last.
        const auto saved = savedParameterValues (GetParam(), plugin->get());
        ASSERT_EQ (saved.size(), (size_t) numParameters);
        for (size_t i = 0; i < saved.size(); ++i)
            EXPECT_NEAR (saved[i], last[i], 0.0005f + 1.0e-6f) << parameterIds[i];
    }

    TEST_P (ConformanceThreads, StateAndProgramsFromHostThreadsWhileAudioRuns)
    {
        // Three saved states to apply, each from a different setting.
        const auto states = randomStates (GetParam(), 3, 5);
        ASSERT_EQ (states.size(), 3u);

        startAudio();
        auto& instance = plugin->get();
        std::atomic<int> threadsRunning{2};
        // JUCE's LV2 host reads a preset's resource into its world at every selection, which
        // grows ever slower: a few selections show the same there. A host serialises its own
        // calls on one instance (JUCE's LV2 host shares a parser that is not thread-safe), so one
        // host thread delivers states and programs, while another automates.
        const int programChanges = GetParam() == PluginFormat::lv2 ? 15 : 100;
        std::thread hostThread (
            [&]
            {
                for (int i = 0; i < 200; ++i)
                {
                    if (i % 2 == 1 && i / 2 < programChanges)
                    {
                        instance.setCurrentProgram ((i / 2) % instance.getNumPrograms());
                        continue;
                    }
                    const auto& state = states[(size_t) i % states.size()];
                    instance.setStateInformation (state.getData(), (int) state.getSize());
                    juce::MemoryBlock saved;
                    instance.getStateInformation (saved);
                    EXPECT_GT (saved.getSize(), 8u);
                }
                --threadsRunning;
            });
        const auto params = plugin->parameters();
        std::thread automation (
            [&]
            {
                juce::Random random (6);
                while (threadsRunning.load() > 1)
                {
                    params[(size_t) (1 + random.nextInt (numParameters - 1))]->setValueNotifyingHost (random.nextFloat());
                    std::this_thread::sleep_for (std::chrono::microseconds (50));
                }
                --threadsRunning;
            });
        // The message thread keeps serving whatever the wrappers post to it meanwhile, until the
        // host threads are done.
        while (threadsRunning.load() > 0)
            runMessageLoop (5);
        hostThread.join();
        automation.join();
        audio->waitForBlocks (4);
        const auto largest = audio->largestOutput();
        audio.reset();
        EXPECT_LE (largest, largestGain);

        // Once the threads are quiet, a last state applies completely, after the automation the
        // host still holds has gone its way (message thread and the next block).
        runMessageLoop (50);
        plugin->settle();
        instance.setStateInformation (states[1].getData(), (int) states[1].getSize());
        plugin->settle();
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        EXPECT_EQ (saved, states[1]);
    }

    /** Editors of the built plug-in may start network activity of their own; the tests opening
        them run only where the wrapper script has taken the network away. */
    bool isOffline() { return std::getenv ("VANTOREL_TEST_OFFLINE") != nullptr; }

    TEST_P (ConformanceThreads, EditorOpensIdlesAndClosesRepeatedlyWhileAudioRuns)
    {
        if (!isOffline())
            GTEST_SKIP() << "run through tests/hosts/offline-display.sh: no network, and a display";

        auto& instance = plugin->get();
        ASSERT_TRUE (instance.hasEditor());
        startAudio();

        // Automation from a host thread meanwhile, so the editor follows moving values.
        std::atomic<bool> stop{false};
        const auto params = plugin->parameters();
        std::thread automation (
            [&]
            {
                juce::Random random (3);
                while (!stop.load())
                {
                    params[(size_t) (1 + random.nextInt (numParameters - 1))]->setValueNotifyingHost (random.nextFloat());
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });

        for (int round = 0; round < 12; ++round)
        {
            SCOPED_TRACE (round);
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_GT (editor->getWidth(), 0);
            EXPECT_GT (editor->getHeight(), 0);
            if (round % 3 != 2) // sometimes closed before it was ever shown
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
            runMessageLoop (round % 2 == 0 ? 150 : 10);

            // JUCE 7.0.5's X11 embedding in the host posts a call to itself on every resize of
            // the embedded window and does not cancel it when deleted: the host lets pending
            // calls run out before it closes the window, the last of them right before.
            editor->setVisible (false);
            runMessageLoop (100);
            EXPECT_TRUE (runPostedCalls());
            editor.reset();
            runMessageLoop (5);
        }

        stop.store (true);
        automation.join();
        audio->waitForBlocks (2);
        EXPECT_GT (audio->blocksProcessed(), 0);
        EXPECT_LE (audio->largestOutput(), largestGain);
    }

    INSTANTIATE_TEST_SUITE_P (Formats, ConformanceThreads, bothFormats(), formatTestName);
} // namespace
} // namespace vantorel::hosts
