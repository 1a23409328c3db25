// Conformance of the built plug-ins' audio callback: block sizes, sample rates, hostile input,
// bypass, and what the callback may not do (allocate, lock).
#include "ConformanceSupport.h"
#include "support/AllocationCounter.h"
#include "support/CountedModule.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorel::hosts
{
namespace
{
    class ConformanceAudio : public testing::TestWithParam<PluginFormat>
    {
    protected:
        std::unique_ptr<HostedPlugin> load (double rate = sampleRate, int maximumBlockSize = blockSize)
        {
            auto plugin = std::make_unique<HostedPlugin> (GetParam(), rate, maximumBlockSize);
            EXPECT_TRUE (plugin->isLoaded()) << plugin->getError();
            return plugin->isLoaded() ? std::move (plugin) : nullptr;
        }
    };

    /** JUCE 7.0.5's VST3 wrapper copies each block into scratch channels sized by the maximum
        block the host announced, so a VST3 host that sends more overruns that space before the
        plug-in is called (VST3 forbids it). The LV2 wrapper grows its buffer instead. */
    bool acceptsBlocksLargerThanAnnounced (PluginFormat format) { return format == PluginFormat::lv2; }

    TEST_P (ConformanceAudio, BlockSizeNeverChangesTheResult)
    {
        // Prepared for 512 frames; hosts still send single frames, odd sizes and, against the
        // rules of some formats, blocks of up to 8192 frames, larger than announced.
        std::vector<std::vector<int>> schedules{{1}, {7, 1, 300, 512, 13}, {511, 1, 512}};
        if (acceptsBlocksLargerThanAnnounced (GetParam()))
            schedules.insert (schedules.end(), {{511, 513}, {4096}, {8192}, {1, 8192, 2, 1000, 512, 8192}});
        const auto input = swellingNoise (2, 3 * 8192, 4);

        auto referencePlugin = load();
        ASSERT_NE (referencePlugin, nullptr);
        auto reference = input;
        processInBlocks (referencePlugin->get(), reference, {blockSize});
        ASSERT_LE (peakOrInfinity (reference), largestGain);

        for (const auto& schedule : schedules)
        {
            SCOPED_TRACE (testing::PrintToString (schedule));
            auto plugin = load();
            ASSERT_NE (plugin, nullptr);
            auto audio = input;
            processInBlocks (plugin->get(), audio, schedule);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_EQ (audio.getSample (ch, i), reference.getSample (ch, i)) << "channel " << ch << " frame " << i;
        }
    }

    TEST_P (ConformanceAudio, RunsAtEverySampleRateWithTheSameTiming)
    {
        // A step from silence to a constant 0.1: the engine's times are in milliseconds, so the
        // output 30 ms after the step is the same at every rate, and one second later it has
        // reached its steady state (-14.812 dB, about 0.18172).
        std::vector<float> early;
        for (const double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
        {
            SCOPED_TRACE (rate);
            auto plugin = load (rate, blockSize);
            ASSERT_NE (plugin, nullptr);
            const auto frames = (int) rate * 2;
            juce::AudioBuffer<float> audio (2, frames);
            audio.clear();
            const auto step = (int) (rate * 0.5);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (audio.getWritePointer (ch, step), 0.1f, frames - step);

            processInBlocks (plugin->get(), audio, {blockSize, 97});
            ASSERT_LE (peakOrInfinity (audio), largestGain);
            EXPECT_NEAR (audio.getSample (0, frames - 1), 0.18172f, 2.0e-4f);
            EXPECT_EQ (audio.getSample (0, frames - 1), audio.getSample (1, frames - 1));
            early.push_back (audio.getSample (0, step + (int) (rate * 0.03)));
        }

        for (const auto value : early)
            EXPECT_NEAR (value, early.front(), 0.01f * early.front()) << "30 ms after the step";
    }

    //==============================================================================
    struct SignalCase
    {
        const char* name;
        std::function<void (juce::AudioBuffer<float>&)> make;
    };

    void fillWith (juce::AudioBuffer<float>& audio, float value)
    {
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), value, audio.getNumSamples());
    }

    void sprinkle (juce::AudioBuffer<float>& audio, float value, int every)
    {
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = ch * 17; i < audio.getNumSamples(); i += every)
                audio.setSample (ch, i, value);
    }

    TEST_P (ConformanceAudio, HostileInputGivesFiniteBoundedOutput)
    {
        constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
        constexpr auto inf = std::numeric_limits<float>::infinity();
        const std::vector<SignalCase> cases{
            {"full-scale noise", [] (auto& a) { a = whiteNoise (2, a.getNumSamples(), 31); }},
            {"DC +1", [] (auto& a) { fillWith (a, 1.0f); }},
            {"DC -1", [] (auto& a) { fillWith (a, -1.0f); }},
            {"full-scale square at Nyquist",
             [] (auto& a)
             {
                 for (int ch = 0; ch < 2; ++ch)
                     for (int i = 0; i < a.getNumSamples(); ++i)
                         a.setSample (ch, i, (i & 1) ? 1.0f : -1.0f);
             }},
            {"denormals", [] (auto& a) { fillWith (a, 1.0e-40f); }},
            {"noise with NaN",
             [] (auto& a)
             {
                 a = whiteNoise (2, a.getNumSamples(), 32);
                 sprinkle (a, nan, 1001);
             }},
            {"noise with +Inf",
             [] (auto& a)
             {
                 a = whiteNoise (2, a.getNumSamples(), 33);
                 sprinkle (a, inf, 999);
             }},
            {"noise with -Inf",
             [] (auto& a)
             {
                 a = whiteNoise (2, a.getNumSamples(), 34);
                 sprinkle (a, -inf, 777);
             }},
            {"all NaN", [nan] (auto& a) { fillWith (a, nan); }},
            {"all +Inf", [inf] (auto& a) { fillWith (a, inf); }},
            {"float max", [] (auto& a) { fillWith (a, std::numeric_limits<float>::max()); }},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto plugin = load();
            ASSERT_NE (plugin, nullptr);
            juce::AudioBuffer<float> audio (2, 48000);
            audio.clear();
            c.make (audio);
            processInBlocks (plugin->get(), audio, {blockSize});
            EXPECT_LE (peakOrInfinity (audio), largestGain);

            // Afterwards the instance still works: ordinary programme gives ordinary output.
            auto after = swellingNoise (2, 48000, 35);
            processInBlocks (plugin->get(), after, {blockSize});
            const auto peak = peakOrInfinity (after);
            EXPECT_LE (peak, largestGain);
            EXPECT_GT (peak, 0.01f) << "the instance went silent";
        }
    }

    TEST_P (ConformanceAudio, SilenceStaysSilent)
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        juce::AudioBuffer<float> audio (2, 48000);
        audio.clear();
        processInBlocks (plugin->get(), audio, {blockSize});
        EXPECT_EQ (peakOrInfinity (audio), 0.0f);
    }

    TEST_P (ConformanceAudio, BypassPassesTheInputAndProcessingResumesAfterIt)
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        auto& instance = plugin->get();
        ASSERT_NE (instance.getBypassParameter(), nullptr) << "the format offers a host bypass";

        const auto input = swellingNoise (2, 8192, 41);
        auto audio = input;
        // The format's bypass switch, as a host's bypass button or automation moves it.
        instance.getBypassParameter()->setValueNotifyingHost (1.0f);
        plugin->settle();
        processInBlocks (instance, audio, {blockSize});
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (0, std::memcmp (audio.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * 8192));

        instance.getBypassParameter()->setValueNotifyingHost (0.0f);
        plugin->settle();
        audio = input;
        processInBlocks (instance, audio, {blockSize});
        float change = 0.0f;
        for (int i = 0; i < 8192; ++i)
            change = std::max (change, std::abs (audio.getSample (0, i) - input.getSample (0, i)));
        EXPECT_GT (change, 0.01f) << "processing resumed after bypass";
    }

    //==============================================================================
    struct CallbackCounts
    {
        std::size_t allocations = 0, locks = 0;       ///< anywhere inside the plug-in's binary
        std::size_t ownAllocations = 0, ownLocks = 0; ///< below the plug-in's own functions
        std::vector<const void*> lockObjects;
    };

    /** Counts what the plug-in does inside the host's audio callback over `blocks` blocks, with
        automation and bypass changes arriving between blocks when `automate` is set. */
    template <typename Sample>
    CallbackCounts countCallbacks (HostedPlugin& plugin, int blocks, bool automate)
    {
        auto& instance = plugin.get();
        const auto params = plugin.parameters();
        juce::AudioBuffer<Sample> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        CallbackCounts counts;

        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, (Sample) (random.nextFloat() - 0.5f));
            if (automate)
                params[(size_t) (1 + b % (numParameters - 1))]->setValueNotifyingHost (random.nextFloat());
            if (automate && b % 16 == 15)
                instance.getBypassParameter()->setValueNotifyingHost (b % 32 == 15 ? 1.0f : 0.0f);

            ScopedAllocationCount allocationCount;
            ScopedLockCount lockCount;
            instance.processBlock (buffer, midi);
            counts.allocations += allocationCount.count();
            counts.ownAllocations += allocationCount.countInOwnCode();
            counts.locks += lockCount.count();
            counts.ownLocks += lockCount.countInOwnCode();
            for (std::size_t i = 0; i < lockCount.numObjects(); ++i)
                if (std::find (counts.lockObjects.begin(), counts.lockObjects.end(), lockCount.object (i)) == counts.lockObjects.end())
                    counts.lockObjects.push_back (lockCount.object (i));
        }
        return counts;
    }

    /** Counts inside the loaded plug-in only, not in the hosting code around it, and tells the
        plug-in's own functions from the framework's wrapper code linked into the same binary. */
    struct ScopedPluginModule
    {
        explicit ScopedPluginModule (PluginFormat format)
            : selected (countedmodule::select (format == PluginFormat::vst3 ? VANTOREL_TEST_VST3_BINARY : "Vantorel.lv2/libVantorel.so")),
              ownFunctions (countedmodule::markOwnCode ({"22VantorelAudioProcessor", "8vantorel", "10ProgramSet", "9StateBlob"}))
        {
        }
        ~ScopedPluginModule() { countedmodule::select (nullptr); }
        const bool selected;
        const int ownFunctions;
    };

    TEST_P (ConformanceAudio, AudioCallbackNeitherAllocatesNorLocksInEitherPrecision)
    {
        if (!ScopedAllocationCount::isAvailable() || !ScopedLockCount::isAvailable())
            GTEST_SKIP() << "malloc and the locks cannot be counted in this build (a sanitizer owns them, or Windows)";

        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        auto& instance = plugin->get();
        ASSERT_NE (instance.getBypassParameter(), nullptr);
        const ScopedPluginModule module (GetParam());
        ASSERT_TRUE (module.selected) << "the plug-in's binary is not among the loaded objects";
        ASSERT_GT (module.ownFunctions, 10) << "the plug-in's symbol table names none of its own functions";

        {
            // The counters see what they count, or the zeros below prove nothing: saving state
            // builds XML in the plug-in's own code; a host-side mutex is not the plug-in's.
            ScopedAllocationCount allocations;
            juce::MemoryBlock state;
            instance.getStateInformation (state);
            ASSERT_GE (allocations.countInOwnCode(), 1u);

            ScopedLockCount locks;
            std::mutex mutex;
            mutex.lock();
            mutex.unlock();
            ASSERT_EQ (locks.count(), 0u);
        }

        for (const auto precision : {juce::AudioProcessor::singlePrecision, juce::AudioProcessor::doublePrecision})
        {
            const bool isDouble = precision == juce::AudioProcessor::doublePrecision;
            SCOPED_TRACE (isDouble ? "double precision" : "single precision");
            if (isDouble && !instance.supportsDoublePrecisionProcessing())
            {
                EXPECT_EQ (GetParam(), PluginFormat::lv2) << "the VST3 offers double precision";
                continue; // LV2 audio ports carry 32-bit floats only
            }

            instance.releaseResources();
            instance.setProcessingPrecision (precision);
            instance.prepareToPlay (sampleRate, blockSize);
            const auto count = [&] (int blocks, bool automate)
            { return isDouble ? countCallbacks<double> (*plugin, blocks, automate) : countCallbacks<float> (*plugin, blocks, automate); };

            count (8, true); // the first blocks after prepare may set up what the wrapper keeps

            constexpr int blocks = 400;
            const auto steady = count (blocks, false);
            const auto automated = count (blocks, true);
            for (const auto* counts : {&steady, &automated})
            {
                SCOPED_TRACE (counts == &steady ? "steady playback" : "automation between blocks");
                EXPECT_EQ (counts->ownAllocations, 0u);
                EXPECT_EQ (counts->ownLocks, 0u);
                // What the framework's wrapper code does around our processBlock, for the record.
                std::cout << formatName (GetParam()) << (isDouble ? " double" : " single")
                          << (counts == &steady ? ", steady" : ", automated") << ": in " << blocks << " blocks the plug-in's own code made "
                          << counts->ownAllocations << " allocations and " << counts->ownLocks << " locks; the wrapper "
                          << counts->allocations - counts->ownAllocations << " and " << counts->locks - counts->ownLocks << " on "
                          << counts->lockObjects.size() << " lock objects" << std::endl;
            }

            // The wrappers hold the processor's callback lock around processBlock, the one lock of
            // steady playback. Nothing else may take it while a host does everything else, or the
            // audio thread would wait.
            ASSERT_EQ (steady.lockObjects.size(), 1u);
            ScopedLockWatch watch (steady.lockObjects.front());
            for (auto* p : plugin->parameters())
                p->setValueNotifyingHost (0.3f);
            juce::MemoryBlock state;
            instance.getStateInformation (state);
            instance.setStateInformation (state.getData(), (int) state.getSize());
            instance.setCurrentProgram (1);
            runMessageLoop (20);
            EXPECT_EQ (watch.acquisitions(), 0u) << "the callback lock is taken outside the callback";
        }

        instance.releaseResources();
        instance.setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    }

    INSTANTIATE_TEST_SUITE_P (Formats, ConformanceAudio, bothFormats(), formatTestName);
} // namespace
} // namespace vantorel::hosts
