/*
 * Checks a loaded plug-in from the host's side: its parameters, programs, saved states and audio.
 * Most tests run once per hosted format, and a small table of traits decides which expectations
 * apply where the formats differ. State tests write values, let a block of silence pass, save, and
 * read the values back from a new instance, so they do not rely on what the first one remembers.
 * The audio tests run one signal through the offline renderer and through the hosted plug-in and
 * compare the two outputs.
 */
#include "HostedPlugin.h"
#include "OfflineRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace vantorel::hosts
{
namespace
{
    // Used for parameter values and for audio samples. It is a thousandth of the 0.001 grid step,
    // so a value one step off fails.
    constexpr float valueTolerance = 1.0e-6f;

    // Name and default as the host should report them, the default on the normalised scale from 0
    // to 1.
    struct ExpectedParameter
    {
        const char* name;
        float defaultValue;
    };

    // Entries follow the order of `parameterIds`, since the tests use one index for both tables.
    const std::array<ExpectedParameter, numParameters> expectedParameters{{
        {"Enable", 1.0f},
        {"Input", 0.5f},
        {"Shape", 0.64f},
        {"Attack", 0.0f},
        {"Release", 0.1f},
        {"Output", 0.63f},
        {"-30dB", 0.0f},
        {"-27dB", 0.111f},
        {"-24dB", 0.222f},
        {"-21dB", 0.333f},
        {"-18dB", 0.444f},
        {"-15dB", 0.555f},
        {"-12dB", 0.667f},
        {"-9dB", 0.778f},
        {"-6dB", 0.889f},
        {"-3dB", 0.889f},
    }};

    // In the plug-in's own order, which the VST3 list is compared with directly; INVERT is
    // therefore expected at index 3.
    const juce::StringArray expectedProgramNames{"Default", "Gate", "VocalLeveler", "INVERT", "Ducking"};

    // Indices into `parameterIds`: six controls come first, so pin n sits at index 5 + n.
    constexpr size_t pin1 = 6;
    constexpr size_t pin10 = 15;

    /** What each format carries from the plug-in to the host. */
    struct FormatTraits
    {
        // LV2 parameters and presets are unordered RDF sets; JUCE's LV2 host lists them by URI.
        bool keepsPluginOrder;
        // LV2 has no text conversion of the plug-in's own: the host prints the number itself.
        bool carriesPluginText;
        // JUCE 7.0.5's VST3 host passes a plug-in's own writes (a program applied inside the
        // plug-in) to the edit controller only, not to the values its parameters report.
        bool mirrorsPluginWrites;
    };

    // The values follow the field order of FormatTraits. A new format needs a line of its own
    // here, as anything but VST3 gets the LV2 traits.
    FormatTraits traitsOf (PluginFormat format)
    {
        if (format == PluginFormat::vst3)
            return {true, true, false};

        return {false, false, true};
    }

    // The plug-in holds every float value on a 0.001 grid.
    float onGrid (float value) { return (float) std::round (value * 1000.0f) / 1000.0f; }

    std::string nameOf (PluginFormat format) { return formatName (format); }

    // Programs are looked up by name because their index depends on the format. The result is -1
    // if the name is missing, which callers must check before they select.
    int findProgram (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (int i = 0; i < instance.getNumPrograms(); ++i)
            if (instance.getProgramName (i) == name)
                return i;

        return -1;
    }

    class HostedPluginTest : public testing::TestWithParam<PluginFormat>
    {
    protected:
        // A fatal failure here keeps the test body from running, so the tests can use `plugin`
        // without asking again whether it loaded.
        void SetUp() override
        {
            plugin = std::make_unique<HostedPlugin> (GetParam());
            ASSERT_TRUE (plugin->isLoaded()) << plugin->getError();
        }

        /** A fresh instance that the host has given `state`, as when it reopens a project. */
        std::unique_ptr<HostedPlugin> restoreInFreshInstance (const juce::MemoryBlock& state)
        {
            auto restored = std::make_unique<HostedPlugin> (GetParam());

            // An instance that failed to load is returned as it is, so the caller must check it
            // and can report its error.
            if (restored->isLoaded())
            {
                restored->get().setStateInformation (state.getData(), (int) state.getSize());
                // Lets the restored state pass through a block before anyone reads or saves it.
                restored->settle();
            }

            return restored;
        }

        std::unique_ptr<HostedPlugin> plugin;
    };

    TEST_P (HostedPluginTest, ReportsSixteenParametersWithNamesAndDefaults)
    {
        const auto listed = plugin->listedParameters();
        const auto params = plugin->parameters();
        ASSERT_EQ (listed.size(), (size_t) numParameters);
        ASSERT_EQ (params.size(), (size_t) numParameters);

        // For VST3, parameters() hands on the host's list, so the name checks below are what ties
        // that list to the plug-in's order. For LV2 the two lists hold the same parameters but may
        // be arranged differently.
        if (traitsOf (GetParam()).keepsPluginOrder)
        {
            EXPECT_EQ (listed, params);
        }

        for (size_t i = 0; i < params.size(); ++i)
        {
            SCOPED_TRACE (parameterIds[i]);
            EXPECT_EQ (params[i]->getName (64), juce::String (expectedParameters[i].name));
            // A fresh instance must report the default both as the default and as its current
            // value, so the two are checked apart.
            EXPECT_NEAR (params[i]->getDefaultValue(), onGrid (expectedParameters[i].defaultValue), valueTolerance);
            EXPECT_NEAR (params[i]->getValue(), onGrid (expectedParameters[i].defaultValue), valueTolerance);
        }
    }

    TEST_P (HostedPluginTest, HostTextOfEnableAndShapeAtDefaults)
    {
        const auto params = plugin->parameters();
        ASSERT_EQ (params.size(), (size_t) numParameters);

        // The switch must read "On" in both formats, while Shape's text is compared only where the
        // plug-in writes it, as a host may print the number with other digits.
        EXPECT_EQ (params[0]->getCurrentValueAsText(), "On");

        if (traitsOf (GetParam()).carriesPluginText)
        {
            EXPECT_EQ (params[2]->getCurrentValueAsText(), "0.64");
        }
    }

    TEST_P (HostedPluginTest, ListsTheFiveFactoryPrograms)
    {
        auto& instance = plugin->get();
        juce::StringArray listed;

        for (int i = 0; i < instance.getNumPrograms(); ++i)
            listed.add (instance.getProgramName (i));

        auto expected = expectedProgramNames;

        // Both lists are sorted the same way, so a missing, extra or renamed program still shows.
        // The expected order becomes Default, Ducking, Gate, INVERT, VocalLeveler.
        if (!traitsOf (GetParam()).keepsPluginOrder)
        {
            listed.sort (false);
            expected.sort (false);
        }

        EXPECT_EQ (listed, expected);
    }

    TEST_P (HostedPluginTest, SelectingInvertPutsPinOneAtTopAndPinTenAtBottom)
    {
        auto& instance = plugin->get();
        const auto index = findProgram (instance, "INVERT");
        ASSERT_GE (index, 0);

        if (traitsOf (GetParam()).keepsPluginOrder)
        {
            EXPECT_EQ (index, 3);
        }

        // Selecting may only queue the change. The silent block that follows carries it to the
        // plug-in and the resulting values back, so it has to run before anything is read or
        // saved.
        instance.setCurrentProgram (index);
        plugin->settle();

        // Where the host does not mirror the plug-in's writes, its parameters may still show the
        // old values, so the check is left to the saved state below.
        if (traitsOf (GetParam()).mirrorsPluginWrites)
        {
            const auto params = plugin->parameters();
            ASSERT_EQ (params.size(), (size_t) numParameters);
            EXPECT_NEAR (params[pin1]->getValue(), 1.0f, valueTolerance);
            EXPECT_NEAR (params[pin10]->getValue(), 0.0f, valueTolerance);
        }

        // What the host saves after the selection holds the program, in every format.
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        // Reading from a new instance shows that the program is in the state itself. Defaults
        // could not pass here: pin one starts at 0 and pin ten at 0.889, while INVERT expects 1
        // and 0.
        const auto restored = restoreInFreshInstance (state);
        ASSERT_TRUE (restored->isLoaded()) << restored->getError();
        const auto restoredParams = restored->parameters();
        ASSERT_EQ (restoredParams.size(), (size_t) numParameters);
        EXPECT_NEAR (restoredParams[pin1]->getValue(), 1.0f, valueTolerance);
        EXPECT_NEAR (restoredParams[pin10]->getValue(), 0.0f, valueTolerance);
    }

    // Off for the switch, and a grid value away from its default for every float.
    constexpr std::array<float, numParameters> savedValues{0.0f,   0.123f, 0.987f, 0.25f, 0.777f, 0.05f, 0.333f, 0.9f,
                                                           0.001f, 0.5f,   0.642f, 0.2f,  0.999f, 0.4f,  0.75f,  0.111f};

    // A parameter lost on the way would show its default in the new instance, for example 0.5 for
    // Input where 0.123 was saved.
    TEST_P (HostedPluginTest, StateRestoresAllSixteenParametersInAFreshInstance)
    {
        const auto& values = savedValues;
        const auto params = plugin->parameters();
        ASSERT_EQ (params.size(), (size_t) numParameters);

        for (size_t i = 0; i < params.size(); ++i)
            params[i]->setValueNotifyingHost (values[i]);

        // The edits above are queued in the host; saving before a block has run could store the
        // old values.
        plugin->settle();

        juce::MemoryBlock state;
        plugin->get().getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);

        const auto restored = restoreInFreshInstance (state);
        ASSERT_TRUE (restored->isLoaded()) << restored->getError();
        const auto restoredParams = restored->parameters();
        ASSERT_EQ (restoredParams.size(), (size_t) numParameters);

        for (size_t i = 0; i < restoredParams.size(); ++i)
            EXPECT_NEAR (restoredParams[i]->getValue(), values[i], valueTolerance) << parameterIds[i];
    }

    // The format's name becomes part of the test name, so it must consist of characters GoogleTest
    // accepts there, as "VST3" and "LV2" do.
    INSTANTIATE_TEST_SUITE_P (Formats, HostedPluginTest, testing::ValuesIn (hostedFormats),
                              [] (const auto& test) { return nameOf (test.param); });

    // A project saved with the Linux VST3 (savedValues, as the host stores it) travels to every
    // platform: each build opens it with the same values and saves the same bytes back, so the
    // Linux build opens what any other build saved. VANTOREL_RECORD_STATE=1 makes it anew.
    TEST (CrossPlatformState, ProjectSavedOnLinuxOpensAndSavesBackTheSameBytes)
    {
        const juce::File saved (VANTOREL_TEST_STATE_FILE);
        // Recording replaces the reference file and then falls through to the normal check, so a
        // new file must also open and save back correctly.
        if (juce::SystemStats::getEnvironmentVariable ("VANTOREL_RECORD_STATE", {}) == "1")
        {
            HostedPlugin original (PluginFormat::vst3);
            ASSERT_TRUE (original.isLoaded()) << original.getError();
            const auto params = original.parameters();
            ASSERT_EQ (params.size(), (size_t) numParameters);
            for (size_t i = 0; i < params.size(); ++i)
                params[i]->setValueNotifyingHost (savedValues[i]);
            // As in the other state tests, the values must have reached the plug-in before the
            // state is taken.
            original.settle();
            juce::MemoryBlock state;
            original.get().getStateInformation (state);
            ASSERT_TRUE (saved.replaceWithData (state.getData(), state.getSize()));
        }

        // Read from disk even right after recording, so both ways test the file and not a copy in
        // memory.
        juce::MemoryBlock state;
        ASSERT_TRUE (saved.loadFileAsData (state)) << saved.getFullPathName();
        HostedPlugin opened (PluginFormat::vst3);
        ASSERT_TRUE (opened.isLoaded()) << opened.getError();
        opened.get().setStateInformation (state.getData(), (int) state.getSize());
        opened.settle();
        const auto params = opened.parameters();
        ASSERT_EQ (params.size(), (size_t) numParameters);
        // Values are compared before the bytes: a mismatch here means the state was read wrongly,
        // while a failure further down alone means it was written differently.
        for (size_t i = 0; i < params.size(); ++i)
            EXPECT_NEAR (params[i]->getValue(), savedValues[i], valueTolerance) << parameterIds[i];

        juce::MemoryBlock savedAgain;
        opened.get().getStateInformation (savedAgain);
        // Equality covers size and content, so a change in the layout of the state fails even if
        // the values survive. The message prints both states as text for comparison.
        EXPECT_TRUE (savedAgain == state) << "saved back " << savedAgain.getSize() << " bytes, not the " << state.getSize() << " opened:\n"
                                          << savedAgain.toString() << "\n---\n"
                                          << state.toString();
    }

    //==============================================================================
    struct RenderCase
    {
        const char* name;
        juce::StringArray rendererArguments;
        std::function<void (HostedPlugin&)> setUpHost;
        bool changesTheSignal;
    };

    // Indices refer to the order of parameters() and are not checked, so the caller first makes
    // sure that all sixteen are there. The edits stay queued until the next block.
    void setParameters (HostedPlugin& plugin, std::initializer_list<std::pair<size_t, float>> values)
    {
        const auto params = plugin.parameters();

        for (const auto& [index, value] : values)
            params[index]->setValueNotifyingHost (value);
    }

    void selectProgram (HostedPlugin& plugin, const juce::String& name)
    {
        const auto index = findProgram (plugin.get(), name);
        // A fatal assertion leaves only this helper: the calling test is marked as failed but goes
        // on without the program.
        ASSERT_GE (index, 0) << name;
        plugin.get().setCurrentProgram (index);
    }

    // Names end up in the test names, so they hold only letters.
    const std::array<RenderCase, 4> renderCases{{
        {"Defaults", {}, [] (HostedPlugin&) {}, true},
        {"ProgramGate", {"--program", "Gate"}, [] (HostedPlugin& p) { selectProgram (p, "Gate"); }, true},
        {"KnobsAndPins",
         {"--set", "dbInput=0.75", "--set", "dbShape=0.2", "--set", "dbAttack=0.35", "--set", "dbRelease=0.5", "--set", "dbOutput=0.45",
          "--set", "dbPin_04=0.9", "--set", "dbPin_08=0.1"},
         [] (HostedPlugin& p) {
             // Indices match the identifiers in the arguments above: dbInput to dbOutput are 1 to
             // 5, dbPin_04 is 9 and dbPin_08 is 13.
             setParameters (p, {{1, 0.75f}, {2, 0.2f}, {3, 0.35f}, {4, 0.5f}, {5, 0.45f}, {9, 0.9f}, {13, 0.1f}});
         },
         true},
        {"Disabled",
         {"--set", "dbEnable=0"},
         [] (HostedPlugin& p) {
             setParameters (p, {{0, 0.0f}});
         },
         false},
    }};

    // Takes a format and an index into `renderCases`. Each test gets its own pair of temporary
    // files, which are deleted with the fixture.
    class HostedProcessingTest : public testing::TestWithParam<std::tuple<PluginFormat, size_t>>
    {
    protected:
        juce::TemporaryFile inputFile{".wav"};
        juce::TemporaryFile outputFile{".wav"};
    };

    TEST_P (HostedProcessingTest, MatchesTheOfflineRendererSampleBySample)
    {
        const auto& [format, caseIndex] = GetParam();
        const auto& renderCase = renderCases[caseIndex];

        const auto input = makeTestSignal();
        ASSERT_TRUE (writeFloatWav (inputFile.getFile(), input, sampleRate));

        juce::String log;
        // The renderer's exit code must be 0 before its output file is read; its log explains a
        // failure.
        ASSERT_EQ (runOfflineRenderer (inputFile.getFile(), outputFile.getFile(), renderCase.rendererArguments, log), 0) << log;

        juce::AudioBuffer<float> rendered;
        double renderedRate = 0.0;
        ASSERT_TRUE (readWav (outputFile.getFile(), rendered, renderedRate));
        // Rate, channels and length must match before samples are compared, because the loops
        // below index both outputs by the input's size.
        ASSERT_EQ (renderedRate, sampleRate);
        ASSERT_EQ (rendered.getNumChannels(), input.getNumChannels());
        ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());

        HostedPlugin plugin (format);
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        ASSERT_EQ (plugin.parameters().size(), (size_t) numParameters);
        ASSERT_EQ (plugin.get().getTotalNumInputChannels(), 2);
        ASSERT_EQ (plugin.get().getTotalNumOutputChannels(), 2);
        // No silent block follows the set-up. The queued edits go in with the first block of the
        // signal, and extra silence would run through the plug-in ahead of the input, which could
        // change its output.
        renderCase.setUpHost (plugin);

        // Processing overwrites its buffer, and the untouched input is still needed to measure how
        // much the signal changed.
        auto hosted = input;
        plugin.process (hosted);

        float largestDifference = 0.0f, largestChange = 0.0f;
        int firstMismatch = -1;

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
        {
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto difference = std::abs (hosted.getSample (ch, i) - rendered.getSample (ch, i));
                largestDifference = std::max (largestDifference, difference);
                largestChange = std::max (largestChange, std::abs (hosted.getSample (ch, i) - input.getSample (ch, i)));

                // Channels are scanned one after the other, so a later channel may lower the frame
                // found so far: mismatches first at 900 on the left and 300 on the right give 300.
                // It stays -1 when there is none.
                if (difference > valueTolerance && (firstMismatch < 0 || i < firstMismatch))
                    firstMismatch = i;
            }
        }

        EXPECT_LE (largestDifference, valueTolerance) << "first mismatch at frame " << firstMismatch;

        // Guards against both sides passing the input through when they should not, or the reverse.
        if (renderCase.changesTheSignal)
        {
            EXPECT_GT (largestChange, 0.01f);
        }
        else
        {
            // Exact equality is meant: switched off, the plug-in must return the input unaltered
            // and without delay.
            EXPECT_EQ (largestChange, 0.0f);
        }
    }

    // Each format is combined with each of the four cases, which makes eight tests where LV2 is
    // hosted and four elsewhere, with names such as VST3_ProgramGate.
    INSTANTIATE_TEST_SUITE_P (FormatsAndSettings, HostedProcessingTest,
                              testing::Combine (testing::ValuesIn (hostedFormats), testing::Range ((size_t) 0, renderCases.size())),
                              [] (const auto& test)
                              { return nameOf (std::get<0> (test.param)) + "_" + renderCases[std::get<1> (test.param)].name; });
} // namespace
} // namespace vantorel::hosts
