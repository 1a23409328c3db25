// Conformance of the built plug-ins as a host sees them: lifetime, bus layouts, parameters and
// state. Every instance is loaded from the built VST3 or LV2 through JUCE's hosting classes.
#include "ConformanceSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace vantorel::hosts
{
namespace
{
    // The fixture holds nothing, so each test loads its own HostedPlugin instances and no test
    // depends on what another left behind. GetParam() tells a test which built format to load.
    class ConformanceLifecycle : public testing::TestWithParam<PluginFormat>
    {
    };

    TEST_P (ConformanceLifecycle, InstantiatesProcessesAndReleasesManyTimes)
    {
        // Made once outside the loop, because the rounds are compared byte for byte and must all
        // start from the same samples.
        const auto input = swellingNoise (2, 4096, 3);
        juce::AudioBuffer<float> first;

        for (int round = 0; round < 25; ++round)
        {
            SCOPED_TRACE (round);
            HostedPlugin plugin (GetParam());
            ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();

            // processInBlocks overwrites the buffer it is given, so each round works on a copy and
            // the input stays intact for the next.
            auto audio = input;
            processInBlocks (plugin.get(), audio, {blockSize});
            ASSERT_LE (peakOrInfinity (audio), largestGain);

            // Every new instance starts from the same place: nothing leaks from the last one.
            if (round == 0)
                first = audio;
            else
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (0, std::memcmp (first.getReadPointer (ch), audio.getReadPointer (ch), sizeof (float) * 4096));

            // The release and second prepare come after audio has run, so every round also takes
            // the instance through being stopped and restarted before it is destroyed.
            plugin.get().releaseResources();
            plugin.get().prepareToPlay (sampleRate, blockSize);
        }
    }

    // Two instances get the same quiet signal, but one of them takes turns with a third that plays
    // loud noise. If instances shared anything that shapes the sound, the quiet output would
    // differ from that of the instance processed alone.
    TEST_P (ConformanceLifecycle, InstancesLivingSideBySideDoNotShareState)
    {
        HostedPlugin quiet (GetParam()), loud (GetParam()), alone (GetParam());
        ASSERT_TRUE (quiet.isLoaded() && loud.isLoaded() && alone.isLoaded());

        auto quietAudio = swellingNoise (2, 8192, 5);
        // Scaled to a twentieth, far below its neighbour's level, so that level tracking leaking
        // from the loud instance would show up in the quiet one.
        quietAudio.applyGain (0.05f);
        auto loudAudio = whiteNoise (2, 8192, 6);
        // The copy must be taken before the loop, which replaces quietAudio with processed
        // samples.
        auto aloneAudio = quietAudio;

        // Interleaved block by block, as one host runs two tracks.
        for (int start = 0; start < 8192; start += blockSize)
        {
            // This constructor refers to the existing channel memory from `start` onwards and
            // copies nothing, so processBlock writes its result straight into quietAudio. The
            // total length has to be a whole number of blocks, or the last view would reach past
            // the end: 8192 frames make 16 blocks of 512.
            juce::AudioBuffer<float> a (quietAudio.getArrayOfWritePointers(), 2, start, blockSize);
            juce::AudioBuffer<float> b (loudAudio.getArrayOfWritePointers(), 2, start, blockSize);
            juce::MidiBuffer midi;
            quiet.get().processBlock (a, midi);
            loud.get().processBlock (b, midi);
        }
        // Uses the same block size as the interleaved loop, so the neighbour is the one thing that
        // differs between the two runs.
        processInBlocks (alone.get(), aloneAudio, {blockSize});

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (0, std::memcmp (quietAudio.getReadPointer (ch), aloneAudio.getReadPointer (ch), sizeof (float) * 8192));
    }

    //==============================================================================
    struct LayoutCase
    {
        const char* name;
        juce::AudioChannelSet input, output;
        // The expected answer for each format. The mono row, for example, expects true from the
        // VST3 and false from the LV2.
        bool acceptedByVst3, acceptedByLv2;
    };

    // Each proposal is put to the instance as a question and the answer is compared with the
    // table. The checks inside the loop do not abort, so a single run reports every row with a
    // wrong answer by its name.
    TEST_P (ConformanceLifecycle, OffersMonoAndStereoAndRefusesEveryOtherLayout)
    {
        using Set = juce::AudioChannelSet;
        // LV2 ports are fixed when the bundle is built: only the declared stereo pair exists there.
        const std::vector<LayoutCase> cases{
            {"stereo", Set::stereo(), Set::stereo(), true, true},
            {"mono", Set::mono(), Set::mono(), true, false},
            {"mono in, stereo out", Set::mono(), Set::stereo(), false, false},
            {"stereo in, mono out", Set::stereo(), Set::mono(), false, false},
            {"LCR", Set::createLCR(), Set::createLCR(), false, false},
            {"5.1", Set::create5point1(), Set::create5point1(), false, false},
            {"quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false, false},
            {"stereo in, LCR out", Set::stereo(), Set::createLCR(), false, false},
            // A VST3 host may switch any bus off; the wrapper then feeds silence or drops output.
            {"input disabled", Set::disabled(), Set::stereo(), true, false},
            {"output disabled", Set::stereo(), Set::disabled(), true, false},
        };

        HostedPlugin plugin (GetParam());
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        auto& instance = plugin.get();
        instance.releaseResources();

        for (const auto& c : cases)
        {
            // A disabled bus is still added, as an empty channel set. The layout therefore keeps
            // one input and one output bus, matching the bus count of the instance that JUCE
            // compares first.
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (c.input);
            layout.outputBuses.add (c.output);
            const auto expected = GetParam() == PluginFormat::vst3 ? c.acceptedByVst3 : c.acceptedByLv2;
            EXPECT_EQ (instance.checkBusesLayoutSupported (layout), expected) << c.name;
        }

        // A refused proposal leaves the instance in the layout it had.
        EXPECT_EQ (instance.getMainBusNumInputChannels(), 2);
        EXPECT_EQ (instance.getMainBusNumOutputChannels(), 2);
    }

    // The stereo instance gets the mono signal in both channels, so its left output must equal the
    // mono output exactly. A difference would mean that the channel count itself changes the
    // processing.
    TEST_P (ConformanceLifecycle, MonoProcessesLikeStereoWithEqualChannels)
    {
        if (GetParam() != PluginFormat::vst3)
            GTEST_SKIP() << "the LV2 bundle declares stereo ports only";

        HostedPlugin mono (GetParam()), stereo (GetParam());
        ASSERT_TRUE (mono.isLoaded() && stereo.isLoaded());

        auto& instance = mono.get();
        // The order matters: JUCE expects a layout change while the processor is released, and
        // prepareToPlay must follow so that buffers are set up for the new channel count.
        instance.releaseResources();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (instance.setBusesLayout (layout));
        instance.prepareToPlay (sampleRate, blockSize);
        ASSERT_EQ (instance.getTotalNumInputChannels(), 1);

        auto monoAudio = swellingNoise (1, 16384, 8);
        juce::AudioBuffer<float> stereoAudio (2, 16384);
        // Both copies are taken before any processing, since monoAudio is overwritten in place
        // below.
        stereoAudio.copyFrom (0, 0, monoAudio, 0, 0, 16384);
        stereoAudio.copyFrom (1, 0, monoAudio, 0, 0, 16384);

        processInBlocks (instance, monoAudio, {blockSize});
        processInBlocks (stereo.get(), stereoAudio, {blockSize});

        for (int i = 0; i < 16384; ++i)
            ASSERT_EQ (monoAudio.getSample (0, i), stereoAudio.getSample (0, i)) << i;
    }

    TEST_P (ConformanceLifecycle, BusesSwitchedOffByTheHostAreSafe)
    {
        if (GetParam() != PluginFormat::vst3)
            GTEST_SKIP() << "LV2 ports cannot be switched off";

        using Set = juce::AudioChannelSet;
        // The flag marks the case with a predictable output: without an input the result must be
        // exact silence. With the output switched off there is no defined signal to compare, so
        // that case checks the peak limit alone.
        for (const auto& [input, output, outputIsSilent] :
             {std::tuple{Set::disabled(), Set::stereo(), true}, std::tuple{Set::stereo(), Set::disabled(), false}})
        {
            HostedPlugin plugin (GetParam());
            ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
            auto& instance = plugin.get();
            instance.releaseResources();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (input);
            layout.outputBuses.add (output);
            ASSERT_TRUE (instance.setBusesLayout (layout));
            instance.prepareToPlay (sampleRate, blockSize);

            // The buffer carries two channels of noise even when the input bus is disabled,
            // because JUCE passes input and output through the same buffer. A peak of zero
            // afterwards therefore shows that the leftover noise was replaced and not passed on.
            auto audio = whiteNoise (2, 8192, 9);
            processInBlocks (instance, audio, {blockSize});
            const auto peak = peakOrInfinity (audio);
            EXPECT_LE (peak, largestGain);
            if (outputIsSilent)
            {
                EXPECT_EQ (peak, 0.0f) << "with its input switched off the plug-in hears silence";
            }
        }
    }

    //==============================================================================
    TEST_P (ConformanceLifecycle, ParametersAreAutomatableContinuousAndResetToTheirDefaults)
    {
        HostedPlugin plugin (GetParam());
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        const auto params = plugin.parameters();
        ASSERT_EQ (params.size(), (size_t) numParameters);

        juce::StringArray names;
        for (size_t i = 0; i < params.size(); ++i)
        {
            SCOPED_TRACE (parameterIds[i]);
            auto* p = params[i];
            // A repeated name is not added, so one clash leaves the list one short of
            // numParameters and fails the count after the loop.
            names.addIfNotAlreadyThere (p->getName (64));
            EXPECT_TRUE (p->isAutomatable());
            EXPECT_FALSE (p->isMetaParameter());

            // Out-of-range requests end inside the 0..1 range, and a reset restores the default.
            for (const auto request : {-1.0f, 2.0f})
            {
                p->setValueNotifyingHost (request);
                plugin.settle();
                // The result is read from the saved state and not from the host's parameter
                // object, which may merely repeat the value it was sent. The settle() before it
                // comes first so that the change has arrived when the state is taken.
                const auto saved = savedParameterValues (GetParam(), plugin.get());
                // Stops the test before saved[i] could index past the end of a list that is too
                // short.
                ASSERT_EQ (saved.size(), (size_t) numParameters);
                EXPECT_GE (saved[i], 0.0f);
                EXPECT_LE (saved[i], 1.0f);
            }

            // Besides testing the reset, this puts the parameter back before the next one is
            // pushed out of range, so each is examined with the others at their defaults.
            p->setValueNotifyingHost (p->getDefaultValue());
            plugin.settle();
            EXPECT_FLOAT_EQ (savedParameterValues (GetParam(), plugin.get())[i], p->getDefaultValue());
        }
        EXPECT_EQ (names.size(), numParameters) << "names must be unique";
    }

    TEST_P (ConformanceLifecycle, ParameterTextRoundTripsThroughTheHost)
    {
        HostedPlugin plugin (GetParam());
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        const auto params = plugin.parameters();
        ASSERT_EQ (params.size(), (size_t) numParameters);

        for (size_t i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            for (const auto value : {0.0f, 0.01f, 0.25f, 0.5f, 0.64f, 0.99f, 1.0f})
            {
                // Parameter 0 is an on/off switch, so of the seven values just 0 and 1 are tried
                // on it. Its text has to lead back to the same side of 0.5, not to an exact
                // number.
                if (i == 0 && value != 0.0f && value != 1.0f)
                    continue; // the switch's text is its state
                const auto text = p->getText (value, 64);
                SCOPED_TRACE (std::string (parameterIds[i]) + " at " + std::to_string (value) + " shows \"" + text.toStdString() + "\"");
                ASSERT_TRUE (text.isNotEmpty());

                // Text with two decimals can be off by half a step of 0.01, which gives the
                // tolerance of 0.005; the extra 1.0e-6 absorbs float rounding.
                const auto back = p->getValueForText (text);
                if (i == 0)
                    EXPECT_EQ (back >= 0.5f, value >= 0.5f);
                else // two decimals in the text
                    EXPECT_NEAR (back, value, 0.005f + 1.0e-6f);
                // The value read back may differ slightly from the one shown, but it must print as
                // the same text, or retyping a displayed value would make it drift.
                EXPECT_EQ (p->getText (back, 64), text) << "text of the value read back";
            }
        }
    }

    //==============================================================================
    TEST_P (ConformanceLifecycle, StateGivesAFreshInstanceTheSameParametersAndTheSameAudio)
    {
        // One generator with a fixed seed serves all rounds, so every round draws new values while
        // a failure can be repeated.
        juce::Random random (17);
        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE (round);
            HostedPlugin original (GetParam());
            ASSERT_TRUE (original.isLoaded()) << original.getError();
            const auto params = original.parameters();
            ASSERT_EQ (params.size(), (size_t) numParameters);

            // Parameter 0 is set on purpose instead of at random: on in rounds 0 to 2 and off in
            // round 3, so both positions are saved and restored.
            for (size_t i = 0; i < params.size(); ++i)
                params[i]->setValueNotifyingHost (i == 0 ? (round == 3 ? 0.0f : 1.0f) : random.nextFloat());
            // The changes must have reached the plug-in before its state is taken, or the saved
            // block could still hold older values.
            original.settle();

            juce::MemoryBlock state;
            original.get().getStateInformation (state);

            HostedPlugin restored (GetParam());
            ASSERT_TRUE (restored.isLoaded()) << restored.getError();
            restored.get().setStateInformation (state.getData(), (int) state.getSize());
            restored.settle();

            // The plug-in keeps values on its 0.001 grid; the VST3 host reports what it sent.
            const auto restoredParams = restored.parameters();
            // The original's value is rounded to the grid before comparing: 0.12345 becomes
            // 123.45, rounds to 123 and is expected back as 0.123.
            for (size_t i = 0; i < params.size(); ++i)
                EXPECT_NEAR (restoredParams[i]->getValue(), std::round (params[i]->getValue() * 1000.0f) / 1000.0f, 1.0e-6f)
                    << parameterIds[i];

            juce::MemoryBlock stateAgain;
            restored.get().getStateInformation (stateAgain);
            EXPECT_EQ (stateAgain, state) << "saving the restored instance gives the same bytes";

            // Neither instance has been given audio before this point, so both begin with the same
            // processing history and any difference comes from the restored state.
            auto a = swellingNoise (2, 24000, 100 + round);
            auto b = a;
            processInBlocks (original.get(), a, {blockSize});
            processInBlocks (restored.get(), b, {blockSize});
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * 24000)) << "channel " << ch;
        }
    }

    TEST_P (ConformanceLifecycle, GarbageStateChangesNothing)
    {
        HostedPlugin plugin (GetParam());
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        juce::MemoryBlock before;
        plugin.get().getStateInformation (before);

        juce::Random random (23);
        // The sizes run from an empty block to 4096 random bytes. All are loaded into the same
        // instance, so a change made by any of them would still have to be undone to escape the
        // comparison at the end.
        for (int size : {0, 1, 8, 9, 64, 4096})
        {
            juce::MemoryBlock garbage ((size_t) size);
            for (size_t i = 0; i < garbage.getSize(); ++i)
                garbage[i] = (char) random.nextInt (256);
            plugin.get().setStateInformation (garbage.getData(), size);
            // Lets a change that arrives late take effect now, so that it would appear in the
            // state saved after the loop.
            plugin.settle();
        }

        juce::MemoryBlock after;
        plugin.get().getStateInformation (after);
        EXPECT_EQ (after, before);
    }

    // A host or a damaged project may send any float. A NaN must change nothing, so the instance
    // sounds exactly like one that never got it; infinities and huge values act as the range's end.
    TEST_P (ConformanceLifecycle, HostileParameterValuesNeitherCrashNorPoisonTheAudio)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        for (const float hostile : {nan, -nan, inf, -inf, 1e30f, -1e30f})
        {
            SCOPED_TRACE ("value " + std::to_string (hostile));
            // The twin receives the value the hostile one should amount to, or nothing at all for
            // a NaN, and serves as the reference for the audio and the saved values.
            HostedPlugin plugin (GetParam()), twin (GetParam());
            ASSERT_TRUE (plugin.isLoaded() && twin.isLoaded()) << plugin.getError() << twin.getError();
            const auto params = plugin.parameters(), twinParams = twin.parameters();
            ASSERT_EQ (params.size(), (size_t) numParameters);
            ASSERT_EQ (twinParams.size(), (size_t) numParameters);

            // One parameter at a time, each followed by audio, so a fault shows at its parameter.
            for (size_t i = 0; i < params.size(); ++i)
            {
                SCOPED_TRACE (parameterIds[i]);
                params[i]->setValueNotifyingHost (hostile);
                // Both +Inf and 1e30 map to 1 on the twin, while -Inf and -1e30 map to 0. For a
                // NaN the twin is left untouched.
                if (!std::isnan (hostile)) // the wrappers clamp infinities before the plug-in sees them
                    twinParams[i]->setValueNotifyingHost (hostile > 0.0f ? 1.0f : 0.0f);

                // Hostile values stay in place as the loop moves on, so later parameters are
                // tested on top of earlier ones. The twin collects the matching values and has
                // processed the same audio, which keeps the two comparable.
                auto audio = swellingNoise (2, 4 * blockSize, 200 + (int) i);
                auto expected = audio;
                processInBlocks (plugin.get(), audio, {blockSize});
                processInBlocks (twin.get(), expected, {blockSize});
                ASSERT_LE (peakOrInfinity (audio), largestGain);
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (0, std::memcmp (audio.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * 4 * blockSize))
                        << "channel " << ch;
            }

            // The plug-in's own values, read back through its state, never hold a NaN.
            for (const float value : savedParameterValues (GetParam(), plugin.get()))
                EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << value;
            // In the NaN rounds the twin was never changed, so equality here also shows that every
            // parameter kept its starting value.
            EXPECT_EQ (savedParameterValues (GetParam(), plugin.get()), savedParameterValues (GetParam(), twin.get()));
        }
    }

    // Without this instantiation GoogleTest would have no formats to run the TEST_P bodies with.
    // Each test above becomes one test per format from bothFormats(), named by formatTestName.
    INSTANTIATE_TEST_SUITE_P (Formats, ConformanceLifecycle, bothFormats(), formatTestName);
} // namespace
} // namespace vantorel::hosts
