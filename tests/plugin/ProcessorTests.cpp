// The processor as a host drives it: parameters, layouts and both processBlock entries.

#include "engine/CompressorEngine.h"
#include "engine/ReferenceEngine.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/ProcessorFixture.h"

#include <map>
#include <random>

namespace
{
// One expected parameter. Its place in the table is the index at which the host must find it.
struct ParamRow
{
    const char* id;
    const char* name;
    // Compared with the normalised value; the ranges run from 0 to 1, so both scales agree.
    float defaultValue;
};

// The order matters as much as the content, since the test pairs row i with parameter i. Hosts
// keep automation and settings by these identities, so a changed row means a changed contract with
// them.
const ParamRow parameterTable[] = {
    {"dbEnable", "Enable", 1.0f},   {"dbInput", "Input", 0.5f},    {"dbShape", "Shape", 0.64f},   {"dbAttack", "Attack", 0.0f},
    {"dbRelease", "Release", 0.1f}, {"dbOutput", "Output", 0.63f}, {"dbPin_01", "-30dB", 0.0f},   {"dbPin_02", "-27dB", 0.111f},
    {"dbPin_03", "-24dB", 0.222f},  {"dbPin_04", "-21dB", 0.333f}, {"dbPin_05", "-18dB", 0.444f}, {"dbPin_06", "-15dB", 0.555f},
    {"dbPin_07", "-12dB", 0.667f},  {"dbPin_08", "-9dB", 0.778f},  {"dbPin_09", "-6dB", 0.889f},  {"dbPin_10", "-3dB", 0.889f},
};

// Repeatable noise whose level switches every 10000 frames, starting quiet: at the default level,
// frames 0 to 9999 stay within 0.025 and frames 10000 to 19999 reach 0.5. A buffer of 10000 frames
// or fewer therefore holds only the quiet part. Channels are filled one after the other, so a
// different length also changes what the second channel gets.
juce::AudioBuffer<float> noise (int channels, int frames, unsigned seed, float level = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, dist (rng) * (i % 20000 < 10000 ? 0.05f : 1.0f));
    return buffer;
}

// Runs the audio through the processor in place, as a host would. The last block is whatever
// remains: 10000 frames at 512 make 19 full blocks and one of 272.
template <typename Sample>
void processInBlocks (VantorelAudioProcessor& p, juce::AudioBuffer<Sample>& audio, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        // This buffer only points into `audio` at the block's offset, so the processor's output
        // lands in the caller's buffer without a copy.
        juce::AudioBuffer<Sample> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        p.processBlock (block, midi);
    }
}

// Takes a snapshot of the ten lights that can be compared as one value. Index 0 is pin 1.
std::array<bool, 10> activePins (const VantorelAudioProcessor& p)
{
    std::array<bool, 10> pins{};
    for (int i = 0; i < 10; ++i)
        pins[(size_t) i] = p.pinLights().isLit (i);
    return pins;
}
} // namespace

TEST (Parameters, MatchTheTableInOrderWithDefaultsOnTheGrid)
{
    VantorelAudioProcessor p;
    const auto& params = p.getParameters();
    // The count is asserted first because the loop indexes both the list and the table up to 16.
    ASSERT_EQ (params.size(), 16);

    for (int i = 0; i < 16; ++i)
    {
        const auto& row = parameterTable[i];
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), row.id);
        EXPECT_EQ (param->getName (100), row.name);
        EXPECT_NEAR (param->getValue(), row.defaultValue, 1e-6f) << row.id;
        EXPECT_NEAR (param->getDefaultValue(), row.defaultValue, 1e-6f) << row.id << " resets to its own default";
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_EQ (param->isBoolean(), i == 0);
        // Index 0 is the on/off switch, which has no 0.001 grid to check.
        if (i > 0)
        {
            const auto& range = param->getNormalisableRange();
            EXPECT_EQ (range.start, 0.0f);
            EXPECT_EQ (range.end, 1.0f);
            EXPECT_EQ (range.interval, 0.001f);
            EXPECT_EQ (range.skew, 1.0f);
        }
    }
}

TEST (Parameters, SnapToTheGridAndClampFromAnySide)
{
    VantorelAudioProcessor p;
    // Each case is a written value and the one read back: 0.12345 is 123.45 steps of 0.001 and
    // rounds to 123, while 0.9996 is 999.6 steps and rounds up to 1. The cases share one
    // processor, and neighbouring results differ, so a write that did nothing would show.
    const std::pair<float, float> cases[] = {{0.12345f, 0.123f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {0.2504f, 0.25f}, {0.9996f, 1.0f}};
    for (const auto& [written, expected] : cases)
    {
        // The host's way in is tried on one parameter and the program's own writeParameter on
        // another; both must land on the same grid.
        p.shapeParam.setValueNotifyingHost (written);
        EXPECT_NEAR (p.shapeParam.get(), expected, 1e-7f) << written;
        writeParameter (*p.pinParams[4], written);
        EXPECT_NEAR (p.pinParams[4]->get(), expected, 1e-7f) << written;
    }
}

TEST (Parameters, HostTextHasTwoDecimalsAndNoUnit)
{
    VantorelAudioProcessor p;
    EXPECT_EQ (p.shapeParam.getCurrentValueAsText(), "0.64");
    // The default of 0.111 shows that the text is rounded to two decimals while the value keeps
    // three.
    EXPECT_EQ (p.pinParams[1]->getCurrentValueAsText(), "0.11");
    EXPECT_EQ (p.enableParam.getCurrentValueAsText(), "On");
    // The call goes through the base class, as a host's does, whatever access the parameter's own
    // class gives to the override.
    EXPECT_NEAR (static_cast<juce::AudioProcessorParameter&> (p.outputParam).getValueForText ("0.25"), 0.25f, 1e-7f);
}

TEST (Processor, IdentityAndFreshState)
{
    VantorelAudioProcessor p;
    EXPECT_EQ (p.getName(), "Vantorel");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_TRUE (p.supportsDoublePrecisionProcessing());
    // The processor names no bypass parameter, so a host is not told that Enable plays that part.
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (activePins (p), (std::array<bool, 10>{false, false, true, false, false, false, false, false, false, false}))
        << "pin 3 is lit until audio arrives";
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (Layouts, OnlyMonoToMonoAndStereoToStereoPass)
{
    using Set = juce::AudioChannelSet;
    // One channel, but not mono: JUCE's mono set holds the centre speaker. This row and "two
    // discrete" fail a check that merely counts channels.
    Set leftOnly;
    leftOnly.addChannel (Set::left);
    struct Row
    {
        const char* name;
        std::optional<Set> in, out; // nullopt: the layout has no such bus
        bool accepted;
    };
    const Row rows[] = {
        {"stereo/stereo", Set::stereo(), Set::stereo(), true},
        {"mono/mono", Set::mono(), Set::mono(), true},
        {"mono/stereo", Set::mono(), Set::stereo(), false},
        {"stereo/mono", Set::stereo(), Set::mono(), false},
        {"disabled in/stereo", Set::disabled(), Set::stereo(), false},
        {"stereo/disabled out", Set::stereo(), Set::disabled(), false},
        {"both disabled", Set::disabled(), Set::disabled(), false},
        {"LCR", Set::createLCR(), Set::createLCR(), false},
        {"5.1", Set::create5point1(), Set::create5point1(), false},
        {"quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false},
        {"two discrete", Set::discreteChannels (2), Set::discreteChannels (2), false},
        {"left only", leftOnly, leftOnly, false},
        {"no input bus", std::nullopt, Set::stereo(), false},
        {"no output bus", Set::stereo(), std::nullopt, false},
    };

    VantorelAudioProcessor p;
    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        // A missing bus leaves the list empty, which is a different layout from a bus that is
        // present but disabled. The table covers both.
        if (row.in)
            layout.inputBuses.add (*row.in);
        if (row.out)
            layout.outputBuses.add (*row.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), row.accepted) << row.name;
    }
}

TEST (Processing, EnableOffPassesAudioBitExactAndClearsTheFlags)
{
    for (int channels : {1, 2})
    {
        VantorelAudioProcessor p;
        // Audio runs through the enabled processor first, so the switch is turned off with
        // detectors already in motion rather than in a fresh state.
        prepare (p, channels);
        auto warm = noise (channels, 4800, 1);
        processInBlocks (p, warm, 512);

        p.enableParam.setValueNotifyingHost (0.0f);
        const auto input = noise (channels, 10000, 2);
        auto floats = input;
        // The single and double entries run one after the other on the same switched-off
        // processor, with different block sizes. Every float has an exact double, so the second
        // comparison can be exact too.
        processInBlocks (p, floats, 512);
        juce::AudioBuffer<double> doubles (channels, 10000);
        doubles.makeCopyOf (input);
        processInBlocks (p, doubles, 700);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                ASSERT_EQ (floats.getSample (ch, i), input.getSample (ch, i));
                ASSERT_EQ (doubles.getSample (ch, i), (double) input.getSample (ch, i));
            }
        // A fresh processor has pin 3 lit, so an empty set shows that the lights were really
        // cleared.
        EXPECT_EQ (activePins (p), (std::array<bool, 10>{}));
    }
}

TEST (Processing, ZeroLengthBlockChangesNothing)
{
    // Two processors differ only in the empty block that one receives. Equal output afterwards
    // shows that the block moved none of the running values behind that output.
    VantorelAudioProcessor touched, fresh;
    prepare (touched, 2);
    prepare (fresh, 2);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    touched.processBlock (empty, midi);
    // Index 2 is pin 3, the light that is on before audio arrives; an empty block must not count
    // as audio.
    EXPECT_TRUE (touched.pinLights().isLit (2));

    auto a = noise (2, 5000, 3), b = a;
    processInBlocks (touched, a, 512);
    processInBlocks (fresh, b, 512);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
}

TEST (Processing, MonoLayoutWritesChannelZeroLikeEqualStereo)
{
    VantorelAudioProcessor mono, stereo;
    prepare (mono, 1);
    prepare (stereo, 2);
    // The 30000 frames go quiet, loud and quiet again, so the comparison covers rising and falling
    // levels.
    const auto source = noise (1, 30000, 4);
    auto m = source;
    juce::AudioBuffer<float> s (2, 30000);
    s.copyFrom (0, 0, source, 0, 0, 30000);
    s.copyFrom (1, 0, source, 0, 0, 30000);
    processInBlocks (mono, m, 512);
    processInBlocks (stereo, s, 512);
    for (int i = 0; i < 30000; ++i)
        ASSERT_EQ (m.getSample (0, i), s.getSample (0, i));
    EXPECT_EQ (activePins (mono), activePins (stereo));
}

// The single-precision entry converts through fixed scratch space in chunks; the result must be
// the double-precision engine's, rounded once, whatever the host's block size.
TEST (Processing, SinglePrecisionEntryEqualsTheDoubleEngine)
{
    // The sizes sit just below, at and just above 256, and go far beyond the 64 frames announced
    // below. At 8192, the 20000 frames arrive as two full blocks and one of 3616.
    for (int blockSize : {1, 255, 256, 257, 4096, 8192})
    {
        // Each entry has its own processor, since running one signal through both entries of a
        // single processor would carry the first pass's state into the second.
        VantorelAudioProcessor f, d;
        prepare (f, 2, 96000.0, 64); // hosts may send more than they announced
        prepare (d, 2, 96000.0, 64);
        const auto input = noise (2, 20000, 5);
        auto floats = input;
        juce::AudioBuffer<double> doubles;
        doubles.makeCopyOf (input);
        processInBlocks (f, floats, blockSize);
        processInBlocks (d, doubles, blockSize);
        // Rounding the double result once to float must give the very same bits of value; a second
        // rounding anywhere on the way could differ in the last place.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 20000; ++i)
                ASSERT_EQ (floats.getSample (ch, i), (float) doubles.getSample (ch, i)) << "block " << blockSize << " frame " << i;
        EXPECT_EQ (activePins (f), activePins (d));
    }
}

TEST (Processing, AudioThreadNeverAllocates)
{
    if (!ScopedAllocationCount::isAvailable())
        GTEST_SKIP() << "the allocator cannot be counted in this build (a sanitizer owns it, or Windows)";

    {
        ScopedAllocationCount probe;
        juce::MemoryBlock block (1000);
        ASSERT_GE (probe.count(), 1u) << "the counter must see allocations, or the zeros below prove nothing";
    }

    for (int channels : {1, 2})
        for (int blockSize : {1, 256, 257, 4096, 8192})
        {
            // A new processor for each combination puts its very first block under the counters,
            // so memory set up lazily on first use is caught as well.
            VantorelAudioProcessor p;
            prepare (p, channels, 44100.0, 512);
            auto floats = noise (channels, blockSize, 6);
            juce::AudioBuffer<double> doubles;
            doubles.makeCopyOf (floats);
            juce::MidiBuffer midi;

            // Counting starts after prepare and after the buffers are made, since those may
            // allocate. From here to the checks, nothing may allocate or lock, and that includes
            // the setValue call itself.
            ScopedAllocationCount allocations;
            ScopedLockCount locks;
            p.processBlock (floats, midi);
            p.processBlock (doubles, midi);
            static_cast<juce::AudioProcessorParameter&> (p.shapeParam)
                .setValue (0.2f); // automation between blocks must not allocate on the next one
            p.processBlock (floats, midi);
            EXPECT_EQ (allocations.count(), 0u) << channels << " ch, block " << blockSize;
            EXPECT_EQ (locks.count(), 0u) << channels << " ch, block " << blockSize;
        }
}

TEST (Processing, NonFiniteHostInputRecovers)
{
    // The twin gets the same noise without the bad samples and serves as the measure for recovery.
    VantorelAudioProcessor p, twin;
    prepare (p, 2);
    prepare (twin, 2);
    const auto clean = noise (2, 96000, 7);
    auto audio = clean, twinAudio = clean;
    // The three bad samples all fall into the first block of 512 frames and touch both channels,
    // so the many blocks after it show whether any trace stays in the running values.
    audio.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    audio.setSample (1, 200, std::numeric_limits<float>::infinity());
    audio.setSample (0, 300, -std::numeric_limits<float>::infinity());
    processInBlocks (p, audio, 512);
    processInBlocks (twin, twinAudio, 512);
    // Every output sample must be finite, even at the bad frames. Closeness to the twin is asked
    // only from frame 48000 on, within 1e-5 of the twin's sample: for a sample of 0.1 that allows
    // about 1e-6.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 96000; ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (ch, i))) << ch << ":" << i;

    // The bad samples count as silence; their trace dies away like any short gap, so the second
    // second sounds as if they had never come.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 48000; i < 96000; ++i)
            ASSERT_NEAR (audio.getSample (ch, i), twinAudio.getSample (ch, i), 1e-5f * std::abs (twinAudio.getSample (ch, i)) + 1e-9f)
                << ch << ":" << i;
}

namespace
{
// The first five are not finite and must be ignored; the last two are finite and must be clamped.
// The test tells the groups apart with isfinite.
const float hostileValues[] = {std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::signaling_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               1e30f,
                               -1e30f};
}

// A NaN or an infinity from a host, a file or a chunk is ignored; huge values are clamped. No
// value may reach the engine that makes its output non-finite.
TEST (Parameters, NonFiniteWritesAreIgnoredAndHugeOnesClamped)
{
    for (int index = 0; index < 16; ++index)
        for (const float hostile : hostileValues)
        {
            SCOPED_TRACE ("parameter " + std::to_string (index) + ", value " + std::to_string (hostile));
            VantorelAudioProcessor p, twin;
            prepare (p, 2);
            prepare (twin, 2);
            auto* param = p.getParameters()[index];
            auto* twinParam = twin.getParameters()[index];
            // 0.3 is neither end of the range, so an ignored write can be told from a clamped one.
            // The twin starts from the same value.
            param->setValue (0.3f);
            twinParam->setValue (0.3f);
            param->setValueNotifyingHost (hostile);

            // The listener joins after the host's write above, so it counts only what
            // writeParameter reports.
            RecordingListener listener;
            p.addListener (&listener);
            writeParameter (*dynamic_cast<juce::RangedAudioParameter*> (param), hostile);
            p.removeListener (&listener);

            const float value = param->getValue();
            if (!std::isfinite (hostile))
            {
                EXPECT_EQ (value, 0.3f) << "a non-finite value must leave the value as it was";
                EXPECT_EQ (listener.totalChanges(), 0) << "the program's own writes do not report an ignored value";
            }
            else
            {
                EXPECT_EQ (value, hostile > 0 ? 1.0f : 0.0f) << "clamped to the range";
                // The twin is given the clamped value directly, so the audio comparison below
                // holds the two processors to the same setting.
                twinParam->setValue (value);
            }

            auto audio = noise (2, 24000, 8), twinAudio = audio;
            processInBlocks (p, audio, 512);
            processInBlocks (twin, twinAudio, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 24000; ++i)
                    ASSERT_EQ (audio.getSample (ch, i), twinAudio.getSample (ch, i)) << ch << ":" << i;
            // Two equal infinities would pass the comparison above, though a NaN would not, so the
            // output's size is checked as well.
            EXPECT_TRUE (std::isfinite (audio.getMagnitude (0, 24000)));
        }
}

namespace
{
/** Compares against the literal algorithm, as the engine's accuracy gate does. */
void expectClose (double actual, double expected, const std::string& where)
{
    // The tolerance is relative: around 0.5 it allows 5e-10. The tiny constant keeps it above zero
    // for values near the bottom of the double range. A NaN fails because no comparison with it
    // holds.
    const double tolerance = 1e-9 * std::max (std::abs (actual), std::abs (expected)) + 1e-300;
    ASSERT_LE (std::abs (actual - expected), tolerance) << where << ": " << actual << " vs " << expected;
}

/** The fifteen values as the engine reads them. */
vantorel::KnobValues knobValuesOf (const VantorelAudioProcessor& p)
{
    // The list leaves out the switch: the five knobs come first and the pins follow from index 5,
    // so pin 3 is params[7]. A change in that order must be repeated here.
    const auto params = p.floatParams();
    vantorel::KnobValues k;
    k.input = params[0]->get();
    k.shape = params[1]->get();
    k.attack = params[2]->get();
    k.release = params[3]->get();
    k.output = params[4]->get();
    for (size_t pin = 0; pin < k.pins.size(); ++pin)
        k.pins[pin] = params[5 + pin]->get();
    return k;
}

// A stretch of audio at one rate and one switch position. Neighbouring rows differ in at least one
// of the two.
struct Segment
{
    double rate;
    bool enabled;
    int frames;
};
} // namespace

// The running values live across rate changes and bypass: a new rate only changes the
// coefficients, and a switched-off stretch neither feeds nor resets the detectors.
TEST (Processing, RunningValuesSurviveRateChangesAndTheSwitch)
{
    // The rate changes once while the processor runs and once while it is switched off, from 96000
    // to 44100, where the switch comes back on in the same step. The last two rows toggle the
    // switch at an unchanged rate.
    const std::vector<Segment> segments{
        {48000.0, true, 7000}, {96000.0, true, 9000},  {96000.0, false, 4000},
        {44100.0, true, 6000}, {44100.0, false, 3000}, {44100.0, true, 5000},
    };
    VantorelAudioProcessor p;
    prepare (p, 2, segments[0].rate);
    // One state serves all segments and is never reset, which is the behaviour the processor is
    // held to.
    vantorel::CompressorState reference;
    const auto knobs = knobValuesOf (p); // the values the processor holds, to the last bit
    juce::MidiBuffer midi;

    unsigned seed = 40;
    for (size_t s = 0; s < segments.size(); ++s)
    {
        const auto& segment = segments[s];
        if (segment.rate != p.getSampleRate())
        {
            // The rate has to be stored before prepareToPlay, which does not store it by itself;
            // getSampleRate in the check above reads that stored value.
            p.setRateAndBufferSizeDetails (segment.rate, 512);
            p.prepareToPlay (segment.rate, 512);
        }
        if (segment.enabled != p.enableParam.get())
            writeParameter (p.enableParam, segment.enabled ? 1.0f : 0.0f);

        juce::AudioBuffer<double> audio;
        // Each segment gets its own noise, with seeds running from 40 to 45.
        audio.makeCopyOf (noise (2, segment.frames, seed++));
        juce::AudioBuffer<double> expected;
        expected.makeCopyOf (audio);
        processInBlocks (p, audio, 512);

        // In a switched-off segment the reference is not run, so its state stands still and
        // `expected` remains a copy of the input. The comparison below then checks plain
        // pass-through.
        if (segment.enabled)
            reference::processBlock (
                reference, [&] (vantorel::KnobValues& k) { k = knobs; }, segment.rate, expected.getWritePointer (0),
                expected.getWritePointer (1), segment.frames);

        // A failed assertion inside expectClose only leaves expectClose; the wrapper ends the test
        // at the first bad frame instead of reporting thousands.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < segment.frames; ++i)
                ASSERT_NO_FATAL_FAILURE (
                    expectClose (audio.getSample (ch, i), expected.getSample (ch, i),
                                 "segment " + std::to_string (s) + " ch " + std::to_string (ch) + " frame " + std::to_string (i)));
    }
}

namespace
{
/** The processor's knob source, with host and editor writes made just before chosen frames, as
    another thread's write would land between two frames of a block. Each frame is polled once. */
struct WritesBeforeFrames
{
    static constexpr bool pollsByChangeCount = ParameterKnobs::pollsByChangeCount; // the engine's loop for the processor's source

    ParameterKnobs& source;
    const std::multimap<long, std::pair<int, float>>& writes; ///< frame -> (parameter index, value)
    VantorelAudioProcessor& processor;
    // Counts frames over the whole run, not within a block, because the keys of `writes` do too.
    long frame = 0;

    // Makes the writes due at this frame and only then polls the real source, so they can act on
    // this same frame. Writes with one key come out in the order they were inserted, so the last
    // one to a parameter wins, here and in the reference.
    bool poll (vantorel::KnobValues& knobs) noexcept
    {
        const auto [first, last] = writes.equal_range (frame++);
        for (auto it = first; it != last; ++it)
        {
            auto& param = *processor.floatParams()[(size_t) it->second.first];
            // Even indices take the editor's route and odd ones the host's, so a route that failed
            // to move the change count would leave stale knobs and break the comparison.
            if (it->second.first % 2 == 0)
                writeParameter (param, it->second.second); // as the editor writes
            else
                param.setValueNotifyingHost (it->second.second); // as a host writes
        }
        return source.poll (knobs);
    }
};
} // namespace

// Knob values are read again only when the change count moved. The sound must be exactly that of
// reading all fifteen at every frame: a write made before a frame acts at that very frame.
TEST (Processing, ParameterWritesActAtTheNextFrameAsIfReadAtEveryFrame)
{
    std::mt19937 rng (21);
    std::multimap<long, std::pair<int, float>> writes;
    const long totalFrames = 40000;
    for (int i = 0; i < 400; ++i)
    {
        const long frame = (long) (rng() % (unsigned) totalFrames);
        const int param = (int) (rng() % 15u);
        // About a quarter of the writes use 0.5, and the rest lie on the grid from 0 to 1 in steps
        // of 0.001.
        const float value = (rng() % 4 == 0) ? 0.5f : (float) (rng() % 1001u) / 1000.0f; // repeats write equal values
        writes.emplace (frame, std::make_pair (param, value));
        // Eight of the 400 rounds add a second write at the same frame. Adding 7 modulo 15 always
        // picks another parameter: 12 becomes 4.
        if (i % 50 == 0) // several writes before one frame
            writes.emplace (frame, std::make_pair ((param + 7) % 15, 0.25f));
    }

    // Neither processor handles audio here; each only holds the parameters for one of the two
    // runs. Sharing one would let the writes of one run leak into the other.
    VantorelAudioProcessor counted, everyFrame;
    ParameterKnobs source (counted.floatParams(), counted.parameterChanges);
    WritesBeforeFrames countedSource{source, writes, counted};
    vantorel::CompressorState countedState, referenceState;
    // Declared outside the loop because the values must last from block to block: a poll that sees
    // no change leaves them to be used again.
    vantorel::KnobValues knobs;

    // The reference reads the values in force at every frame, replaying the same writes.
    long referenceFrame = 0;
    // Called once per frame by the engine. It replays the writes due at that frame through
    // writeParameter alone and then reads all fifteen values afresh, so it does not depend on the
    // change count.
    const auto readEveryFrame = [&] (vantorel::KnobValues& k)
    {
        const auto [first, last] = writes.equal_range (referenceFrame++);
        for (auto it = first; it != last; ++it)
            writeParameter (*everyFrame.floatParams()[(size_t) it->second.first], it->second.second);
        k = knobValuesOf (everyFrame);
    };

    const auto input = noise (2, (int) totalFrames, 22);
    juce::AudioBuffer<double> a, b;
    a.makeCopyOf (input);
    b.makeCopyOf (input);
    // One round of these sizes is 2964 frames, so block edges fall at varied places among the
    // writes. After 13 rounds and five more blocks, 616 frames remain, and the 2048 is cut to
    // that.
    const int blockSizes[] = {1, 7, 32, 300, 512, 2048, 64};
    for (int start = 0, k = 0; start < totalFrames; ++k)
    {
        const int n = std::min (blockSizes[k % 7], (int) totalFrames - start);
        vantorel::processFramesFrom (countedState, countedSource, knobs, 48000.0, a.getWritePointer (0, start),
                                     a.getWritePointer (1, start), n);
        vantorel::processFrames (referenceState, readEveryFrame, 48000.0, b.getWritePointer (0, start), b.getWritePointer (1, start), n);
        start += n;
    }
    ASSERT_EQ (countedSource.frame, totalFrames) << "every frame is polled exactly once";
    // Both runs use the same arithmetic on the same input, so equality is exact: one knob value
    // taken a frame late would show up as a difference.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < (int) totalFrames; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " frame " << i;
}
