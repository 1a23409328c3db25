// The renderer's pieces that need no files: settings in units, the queues between its threads,
// and the loudness meter on the EBU Tech 3341 signals that can be generated.

#include "AudioFile.h"
#include "BlockQueue.h"
#include "Loudness.h"
#include "MeterStage.h"
#include "RenderOptions.h"
#include "SettingUnits.h"
#include "engine/EngineMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace
{
// The round-trip test below walks this table, so a setting left out of it is never checked there.
// The pin ids carry two digits, with a leading zero up to 09.
const char* const allIds[] = {"dbEnable", "dbInput",  "dbShape",  "dbAttack", "dbRelease", "dbOutput", "dbPin_01", "dbPin_02",
                              "dbPin_03", "dbPin_04", "dbPin_05", "dbPin_06", "dbPin_07",  "dbPin_08", "dbPin_09", "dbPin_10"};

// One setting as a user would type it. Tests that expect a throw read only `id` and `text`; their
// `value` of 0 is never compared.
struct UnitCase
{
    const char* id;
    const char* text;
    double value;
};

TEST (SettingUnits, ValuesWithUnitsLandOnTheGrid)
{
    // Values are rounded to thousandths of the unit's range: +3 dB in -20 to 20 is 23/40 = 0.575,
    // and -1.5 dB is 18.5/40 = 0.4625, taken as 0.463. A pin at -15 dB is 15/27, so 0.556.
    // `dbShape` runs backwards: 50 ms is (85 - 50)/70 = 0.5, and the shortest time gives 1.
    // `dbAttack` starts at 0.001 ms, yet 0 ms is still accepted and lands on 0.
    const UnitCase cases[] = {
        {"dbInput", "+3dB", 0.575}, {"dbInput", "-20 dB", 0.0},     {"dbInput", "20dB", 1.0},     {"dbOutput", "-1.5dB", 0.463},
        {"dbOutput", "0.5", 0.5},   {"dbPin_05", "-15dB", 0.556},   {"dbPin_10", "-3dB", 1.0},    {"dbPin_01", "-30dB", 0.0},
        {"dbShape", "50ms", 0.5},   {"dbShape", "15ms", 1.0},       {"dbShape", "85 ms", 0.0},    {"dbAttack", "20ms", 0.2},
        {"dbAttack", "0ms", 0.0},   {"dbAttack", "100.001ms", 1.0}, {"dbRelease", "120ms", 0.35}, {"dbRelease", "315MS", 1.0},
        {"dbEnable", "off", 0.0},   {"dbEnable", "On", 1.0},        {"dbEnable", "0", 0.0},
    };
    // The comparison is exact, so the parser must return the very double that the decimal literal
    // gives, not one a rounding error away.
    for (const auto& c : cases)
        EXPECT_EQ (parseSettingValue (c.id, c.text), c.value) << c.id << "=" << c.text;
}

TEST (SettingUnits, ValuesOutsideTheRangeNameIt)
{
    // Each value lies just or well beyond one end of its range. -1 ms is refused for `dbAttack`,
    // although 0 ms passes in the test above.
    const std::pair<UnitCase, const char*> cases[] = {
        {{"dbInput", "+21dB", 0}, "-20 to 20 dB"},        {{"dbOutput", "-20.1dB", 0}, "-20 to 20 dB"},
        {{"dbPin_03", "-2dB", 0}, "-30 to -3 dB"},        {{"dbShape", "10ms", 0}, "15 to 85 ms"},
        {{"dbAttack", "-1ms", 0}, "0.001 to 100.001 ms"}, {{"dbRelease", "400ms", 0}, "15 to 315 ms"},
    };
    for (const auto& [c, range] : cases)
    {
        // Caught by hand because the message is examined as well as the type. The failure line
        // after the call is reached only when nothing was thrown.
        try
        {
            parseSettingValue (c.id, c.text);
            ADD_FAILURE() << c.id << "=" << c.text << " was taken";
        }
        catch (const UsageError& e)
        {
            EXPECT_NE (std::string (e.what()).find (range), std::string::npos) << e.what();
        }
    }
}

TEST (SettingUnits, PlainNumbersOutOfRangeNameTheFormsThatAreAccepted)
{
    struct Case
    {
        const char* id;
        const char* text;
        const char* forms;
        const char* hint; ///< the same number with its unit, when it was one in the unit's range
    };
    // A hint is due only when the bare number would be valid with its unit: 64 fits 15 to 85 ms,
    // while 500 is past 315 ms. `dbEnable` has no unit to suggest, and "3 d B" is not a plain
    // number.
    const Case cases[] = {
        {"dbShape", "64", "0..1 or a time from 15 to 85 ms, e.g. 50ms", "for 64 ms write 64ms, with no space"},
        {"dbOutput", "+3", "0..1 or a level from -20 to 20 dB, e.g. +3dB", "for +3 dB write +3dB, with no space"},
        {"dbPin_02", "-6", "0..1 or a level from -30 to -3 dB, e.g. -15dB", "for -6 dB write -6dB, with no space"},
        {"dbRelease", "500", "0..1 or a time from 15 to 315 ms, e.g. 120ms", nullptr},
        {"dbEnable", "2", "on, off, 1 or 0", nullptr},
        {"dbInput", "3 d B", "0..1 or a level from -20 to 20 dB, e.g. +3dB", nullptr},
    };
    for (const auto& c : cases)
    {
        try
        {
            parseSettingValue (c.id, c.text);
            ADD_FAILURE() << c.id << "=" << c.text << " was taken";
        }
        catch (const UsageError& e)
        {
            const std::string said = e.what();
            EXPECT_NE (said.find (c.forms), std::string::npos) << said;
            // Comparing the two truths checks both directions: a hint that is due must appear, and
            // one that is not due must stay out.
            EXPECT_EQ (said.find ("with no space") != std::string::npos, c.hint != nullptr) << said;
            if (c.hint != nullptr)
            {
                EXPECT_NE (said.find (c.hint), std::string::npos) << said;
            }
        }
    }
}

TEST (SettingUnits, WrongUnitsAndWordsAreRefused)
{
    // The first two have a well-formed number with the other kind of unit. A space inside the unit
    // is refused, unlike the single space before it in "-20 dB", and so is a decimal comma.
    const UnitCase cases[] = {{"dbInput", "20ms", 0},  {"dbShape", "50dB", 0}, {"dbEnable", "maybe", 0},
                              {"dbInput", "3 d B", 0}, {"dbInput", "dB", 0},   {"dbRelease", "1,5ms", 0}};
    for (const auto& c : cases)
        EXPECT_THROW (parseSettingValue (c.id, c.text), UsageError) << c.id << "=" << c.text;
}

TEST (SettingUnits, EveryGridValueReadsBackFromItsPrintedForm)
{
    for (const auto* id : allIds)
        for (int step = 0; step <= 1000; ++step)
        {
            // Dividing the whole step by 1000 gives the double nearest to the decimal. Adding
            // 0.001 repeatedly would drift and break the exact comparison.
            const double value = step / 1000.0;
            const auto printed = describeSetting (id, value);
            // The switch prints only on or off, so its other grid values cannot survive the trip:
            // 0.499 comes back as 0 and 0.5 as 1.
            const double expected = juce::String (id) == "dbEnable" ? (value >= 0.5 ? 1.0 : 0.0) : value;
            ASSERT_EQ (parseSettingValue (id, printed), expected) << id << " " << printed;
        }
}

TEST (SettingUnits, PrintedFormIsTheEngineFormula)
{
    EXPECT_EQ (describeSetting ("dbInput", 0.575), "+3.00 dB");
    // The print shows what the grid step really gives, not the round figure that was typed: 0.556
    // * 27 - 30 = -14.988, although -15 dB parses to 0.556.
    EXPECT_EQ (describeSetting ("dbPin_05", 0.556), "-14.99 dB");
    EXPECT_EQ (describeSetting ("dbShape", 0.5), "50.000 ms");
    EXPECT_EQ (describeSetting ("dbAttack", 0.0), "0.001 ms");
    EXPECT_EQ (describeSetting ("dbEnable", 0.0), "off");
}

TEST (BlockQueue, CloseDeliversWhatWasPushedFirst)
{
    // Everything runs on one thread, so the queue needs room for both items; a push that had to
    // wait for a reader would hang the test.
    BlockQueue<int> queue (4);
    queue.push (1);
    queue.push (2);
    queue.close();
    EXPECT_EQ (queue.pop(), 1);
    EXPECT_EQ (queue.pop(), 2);
    EXPECT_EQ (queue.pop(), std::nullopt);
}

TEST (BlockQueue, CancelWakesAWriterWaitingForRoomAndAReaderWaitingForItems)
{
    BlockQueue<int> full (1), empty (1);
    // Takes the only slot, so the writer's push finds no room.
    full.push (0);
    // Both results start as the opposite of what is expected, so a thread that never stored its
    // answer fails the test.
    bool pushed = true;
    std::optional<int> popped = 7;
    std::thread writer ([&] { pushed = full.push (1); });
    std::thread reader ([&] { popped = empty.pop(); });
    // The threads may or may not be waiting yet when this runs. Cancelling must give the same
    // results in either order, so no sleep is needed.
    full.cancel();
    empty.cancel();
    writer.join();
    reader.join();
    EXPECT_FALSE (pushed);
    EXPECT_EQ (popped, std::nullopt);
}

TEST (SplitMeter, BothHalvesReadTheOneBlockGivenAndItGoesHomeAfterBoth)
{
    std::vector<float> loudnessRead, peaksRead;
    SplitMeter meter (
        1, 4,
        [&] (const juce::AudioBuffer<float>& a, int n)
        { loudnessRead.insert (loudnessRead.end(), a.getReadPointer (0), a.getReadPointer (0) + n); },
        [&] (const juce::AudioBuffer<float>& a, int n)
        { peaksRead.insert (peaksRead.end(), a.getReadPointer (0), a.getReadPointer (0) + n); });
    BlockQueue<BlockPtr> home (1);
    auto block = std::make_unique<Block>();
    block->audio.setSize (1, 4);
    for (int i = 0; i < 4; ++i)
        block->audio.setSample (0, i, (float) i);
    // One frame fewer than the buffer holds: the fourth sample, 3.0, must reach neither half.
    block->frames = 3;
    // Kept before ownership moves away, to check at the end that the same block came back and not
    // a copy.
    const Block* given = block.get();
    ASSERT_TRUE (meter.give (std::move (block), home));
    // Closed before either half runs, so that each `run` returns on this thread once it has read
    // what was given.
    meter.close();
    meter.loudness.run();
    // Without this the next pop would wait on an empty queue. The block is still expected from
    // `home` later, so closing must not discard an item pushed afterwards.
    home.close();
    // One half has read it: the other still holds it.
    EXPECT_EQ (home.pop(), std::nullopt);
    meter.peaks.run();
    const std::vector<float> expected{0.0f, 1.0f, 2.0f};
    EXPECT_EQ (loudnessRead, expected);
    EXPECT_EQ (peaksRead, expected);
    const auto back = home.pop();
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->get(), given);
}

TEST (AudioWriter, WrittenInPlaceTheBlockHoldsWhatTheFileHolds)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantorel-in-place", "");
    ASSERT_TRUE (folder.createDirectory());
    juce::AudioBuffer<float> apart (2, 1000), inPlace (2, 1000), source (2, 1000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            source.setSample (ch, i, 0.4f * std::sin (0.01f * (float) (i + 300 * ch)));
    for (const auto depth : {BitDepth::int16, BitDepth::int24, BitDepth::float32})
    {
        // The same name each time, so the dither is the same.
        const auto file = folder.getChildFile ("out.wav");
        {
            AudioWriter writer (file, 2, 48000.0, OutputType::wav, depth, 1);
            writer.write (source, 1000, &apart);
            writer.finish();
        }
        // The in-place write replaces the samples with what the file holds, so the source is
        // restored for each depth.
        inPlace.makeCopyOf (source);
        {
            AudioWriter writer (file, 2, 48000.0, OutputType::wav, depth, 1);
            // Input and output are the same buffer here, so the writer must not read a sample
            // again after storing its converted value.
            writer.write (inPlace, 1000, &inPlace);
            writer.finish();
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ (inPlace.getSample (ch, i), apart.getSample (ch, i)) << ch << " " << i;
    }
    folder.deleteRecursively();
}

TEST (Loudness, PeaksReadExactlyAsTheTruePeakMeterFedEverything)
{
    // Loud bursts between quiet stretches, the loudest early or late, a NaN in one: the runs the
    // meter passes over change neither peak by a bit.
    std::minstd_rand random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (const int shape : {0, 1, 2})
    {
        SCOPED_TRACE (shape);
        constexpr int frames = 200000;
        juce::AudioBuffer<float> audio (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            // Every third stretch of 9000 frames is loud. Shape 1 climbs from 0.2 towards 0.9,
            // which puts its loudest burst late; the other shapes keep all bursts at 0.9.
            const float level = (i / 9000) % 3 == 0 ? (shape == 1 ? 0.2f + 0.7f * (float) i / frames : 0.9f) : 0.02f;
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, level * noise (random));
        }
        // Frame 150001 is in stretch 16, and 16 % 3 is 1, so the NaN falls in a quiet passage and
        // on one channel only.
        if (shape == 2)
            audio.setSample (1, 150001, std::numeric_limits<float>::quiet_NaN());
        LoudnessMeter meter (2, 48000.0, LoudnessMeter::Reads::peaks);
        TruePeakMeter reference (2, 48000.0);
        for (int start = 0; start < frames; start += 65536)
        {
            const int n = std::min (65536, frames - start);
            // Refers to the samples of `audio` without copying them. The block edges do not line
            // up with the bursts, so loud passages are split between calls.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
            meter.add (block, n);
            reference.add (block, n);
        }
        const auto figures = meter.figures();
        // Widened to double before the logarithm, because the figures are compared bit for bit.
        EXPECT_EQ (figures.truePeakDbtp, 20.0 * std::log10 ((double) reference.truePeak()));
        EXPECT_EQ (figures.samplePeakDbfs, 20.0 * std::log10 ((double) reference.samplePeak()));
    }
}

/** Stereo sine, both channels alike, fed to the meter in blocks as the renderer does. */
LoudnessFigures measureSine (double amplitude, double frequency, double phase, double seconds, double rate = 48000.0)
{
    LoudnessMeter meter (2, rate);
    juce::AudioBuffer<float> block (2, 4096);
    const auto total = (juce::int64) (seconds * rate);
    for (juce::int64 start = 0; start < total; start += block.getNumSamples())
    {
        // The last block is usually short: 5 s at 48 kHz is 58 blocks of 4096 and one of 2432.
        const int n = (int) std::min<juce::int64> (block.getNumSamples(), total - start);
        for (int i = 0; i < n; ++i)
        {
            // The angle comes from the frame's place in the whole signal, so the wave runs on
            // across block edges without a click that would disturb the peaks.
            const auto x = (float) (amplitude * std::sin (2.0 * M_PI * frequency * (double) (start + i) / rate + phase));
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }
        meter.add (block, n);
    }
    return meter.figures();
}

TEST (Loudness, ThousandHertzSinesReadTheirLevelInLufs)
{
    // A sine's mean square is 3 dB under its peak and the second identical channel adds 3 dB back,
    // so at 1 kHz the LUFS figure equals the peak level in dBFS.
    for (const double dbfs : {-23.0, -33.0})
    {
        const auto figures = measureSine (std::pow (10.0, dbfs / 20.0), 1000.0, 0.0, 20.0);
        EXPECT_NEAR (figures.integratedLufs, dbfs, 0.1) << dbfs << " dBFS";
        EXPECT_NEAR (figures.rangeLu, 0.0, 0.1);
        EXPECT_NEAR (figures.samplePeakDbfs, dbfs, 0.01);
    }
}

TEST (Loudness, TruePeakFindsThePeakBetweenSamples)
{
    // A quarter of the sample rate at 45 degrees: every sample lands 3 dB below the wave's peak.
    const auto figures = measureSine (0.5, 12000.0, M_PI / 4.0, 5.0);
    // 0.5 is -6.02 dBFS, and each sample reaches 0.5 * 0.7071 = 0.354, or -9.03. The true peak has
    // a wider tolerance because it is interpolated.
    EXPECT_NEAR (figures.samplePeakDbfs, -9.03, 0.05);
    EXPECT_NEAR (figures.truePeakDbtp, -6.02, 0.2);
}

TEST (Loudness, SilenceReadsMinusInfinity)
{
    LoudnessMeter meter (1, 44100.0);
    juce::AudioBuffer<float> block (1, 44100);
    block.clear();
    meter.add (block, block.getNumSamples());
    const auto figures = meter.figures();
    // The sign is tested separately because `isinf` also accepts plus infinity; a NaN would fail
    // the first half.
    EXPECT_TRUE (std::isinf (figures.integratedLufs) && figures.integratedLufs < 0);
    EXPECT_TRUE (std::isinf (figures.samplePeakDbfs) && figures.samplePeakDbfs < 0);
}
} // namespace
