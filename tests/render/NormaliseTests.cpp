// The loudness target's gain: the one that reaches the target, the largest under the true-peak
// ceiling when that forbids it, unity when the loudness is undefined; and an album's loudness
// as one programme of its files.

#include "Loudness.h"
#include "Normalise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Checks gain arithmetic and pooled album loudness on made-up levels and generated sines. The gain
// tests pass plain levels to normalisationFor and compare gain, outcome and expected levels, then
// look for fixed phrases in the text that describeNormalisation builds from the result. The album
// tests fill one LoudnessMeter per file through meterOfSine and hand pointers to those meters to
// programmeLufs, so a meter has to be fed first and must outlive that call.
struct GainCase
{
    const char* what;
    double measuredLufs, truePeakDbtp, targetLufs, ceilingDbtp;
    double gainDb;
    NormaliseOutcome outcome;
};

TEST (Normalise, GainReachesTheTargetUnderTheCeilingOrSaysWhy)
{
    const double m = truePeakMarginDb;
    // The gain is the smaller of target minus loudness and ceiling minus margin minus true peak.
    // In the fourth row the target asks for -16 + 20 = 4 dB, but the peak allows only -1 - m + 3 =
    // 2 - m, so the ceiling decides. The third row stays 0.001 dB inside that limit and still gets
    // its full 4 dB.
    const GainCase cases[] = {
        {"quiet file made louder", -30.0, -20.0, -16.0, -1.0, 14.0, NormaliseOutcome::reached},
        {"loud file made softer", -8.0, 0.5, -16.0, -1.0, -8.0, NormaliseOutcome::reached},
        {"true peak lands just under the ceiling", -20.0, -5.0 - m - 0.001, -16.0, -1.0, 4.0, NormaliseOutcome::reached},
        {"ceiling allows only part of the gain", -20.0, -3.0, -16.0, -1.0, 2.0 - m, NormaliseOutcome::truePeakCeiling},
        {"ceiling even asks for a cut", -10.0, 0.0, -9.0, -1.0, -1.0 - m, NormaliseOutcome::truePeakCeiling},
        {"a lower ceiling", -20.0, -3.0, -16.0, -6.0, -3.0 - m, NormaliseOutcome::truePeakCeiling},
        {"silence", -INFINITY, -INFINITY, -16.0, -1.0, 0.0, NormaliseOutcome::undefinedLoudness},
        {"too short to gate, with a peak", -INFINITY, -3.0, -16.0, -1.0, 0.0, NormaliseOutcome::undefinedLoudness},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto n = normalisationFor (c.measuredLufs, c.truePeakDbtp, c.targetLufs, c.ceilingDbtp);
        EXPECT_NEAR (n.gainDb, c.gainDb, 1e-9);
        EXPECT_EQ (n.outcome, c.outcome);
        // Holds for the rows with infinite levels too: a loudness of minus infinity must not turn
        // into an infinite gain.
        EXPECT_TRUE (std::isfinite (n.gain()));
        if (c.outcome != NormaliseOutcome::undefinedLoudness)
        {
            EXPECT_LE (n.expectedTruePeak(), c.ceilingDbtp - m + 1e-9);
        }
        if (c.outcome == NormaliseOutcome::reached)
        {
            EXPECT_NEAR (n.expectedLufs(), c.targetLufs, 1e-9);
        }
    }
}

TEST (Normalise, TheSummarySaysWhenTheCeilingWon)
{
    // The margin in the peak cancels the one taken from the ceiling, so the gain is (-1 - m) - (-3
    // - m) = 2 dB whatever m is. That lets the text below be fixed: -20 + 2 = -18.0 LUFS.
    const auto limited = normalisationFor (-20.0, -3.0 - truePeakMarginDb, -16.0, -1.0);
    const auto said = describeNormalisation (limited, limited.expectedLufs(), limited.expectedTruePeak(), true);
    EXPECT_NE (said.find ("target not reached: true-peak ceiling"), std::string::npos) << said;
    EXPECT_NE (said.find ("gain +2.00 dB gives -18.0 LUFS"), std::string::npos) << said;
    EXPECT_NE (said.find ("-16.0 LUFS"), std::string::npos) << said;
    EXPECT_NE (said.find ("ceiling -1.0 dBTP"), std::string::npos) << said;
    const auto silent = normalisationFor (-INFINITY, -INFINITY, -16.0, -1.0);
    EXPECT_NE (describeNormalisation (silent, -INFINITY, -INFINITY, true).find ("left at unity gain"), std::string::npos);
}

std::unique_ptr<LoudnessMeter> meterOfSine (double dbfs, double seconds, double rate)
{
    auto meter = std::make_unique<LoudnessMeter> (2, rate, LoudnessMeter::Reads::loudness);
    juce::AudioBuffer<float> block (2, 4800);
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    const auto total = (juce::int64) (seconds * rate);
    for (juce::int64 start = 0; start < total; start += block.getNumSamples())
    {
        const int n = (int) std::min<juce::int64> (block.getNumSamples(), total - start);
        for (int i = 0; i < n; ++i)
        {
            // The phase comes from the frame's place in the whole signal. At 44100 Hz a block of
            // 4800 frames holds about 108.8 periods, so restarting the sine in each block would
            // add jumps.
            const auto x = (float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * (double) (start + i) / rate));
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }
        meter->add (block, n);
    }
    return meter;
}

TEST (Normalise, AnAlbumIsOneProgrammeOfItsFiles)
{
    struct AlbumCase
    {
        const char* what;
        double firstDbfs, firstSeconds, secondDbfs, secondSeconds, secondRate;
        double lufs; ///< BS.1770 over the two files' gating blocks pooled
    };
    // Powers are averaged, not decibels: -23 and -33 LUFS pool to about -25.6, not -28. The
    // weighted value counts the quieter file three times, for 30 seconds against 10, and comes to
    // about -27.9.
    const double pooled = 10.0 * std::log10 ((std::pow (10.0, -2.3) + std::pow (10.0, -3.3)) / 2.0);
    const double weighted = 10.0 * std::log10 ((std::pow (10.0, -2.3) + 3.0 * std::pow (10.0, -3.3)) / 4.0);
    // The last two rows depend on gating. -200 falls under the absolute gate of -70 LUFS. -50
    // passes that one, but the mean of both files is about -26, which puts the relative gate 10 LU
    // lower at about -36, so only the -23 blocks remain.
    const AlbumCase cases[] = {
        {"two files, 10 dB apart, equally long", -23.0, 20.0, -33.0, 20.0, 48000.0, pooled},
        {"the longer file counts for more, at another rate", -23.0, 10.0, -33.0, 30.0, 44100.0, weighted},
        {"a silent file's blocks are gated away", -23.0, 20.0, -200.0, 20.0, 48000.0, -23.0},
        {"a file far under the relative gate is left out", -23.0, 20.0, -50.0, 20.0, 48000.0, -23.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto first = meterOfSine (c.firstDbfs, c.firstSeconds, 48000.0);
        const auto second = meterOfSine (c.secondDbfs, c.secondSeconds, c.secondRate);
        EXPECT_NEAR (LoudnessMeter::programmeLufs ({first.get(), second.get()}), c.lufs, 0.1);
    }
}

TEST (Normalise, AnAlbumOfSilenceHasNoLoudness)
{
    const auto silent = meterOfSine (-200.0, 5.0, 48000.0);
    EXPECT_TRUE (std::isinf (LoudnessMeter::programmeLufs ({silent.get()})));
    // No files at all must end like silence, with no blocks left to average.
    EXPECT_TRUE (std::isinf (LoudnessMeter::programmeLufs ({})));
}
} // namespace
