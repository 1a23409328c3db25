// The true-peak meter against waves whose peaks are known, against libebur128's own reading,
// and against the ways a stream arrives: blocks of any length, one loud channel, an abrupt end.

#include "TruePeak.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

using Signal = std::function<float (int channel, juce::int64 frame)>;

/** A sine faded in and out over its first and last quarters, so that no step at either end adds a
    peak of its own: the crest in its middle is the wave's. */
Signal fadedSine (double amplitude, double cyclesPerSample, double phase, juce::int64 frames)
{
    return [=] (int, juce::int64 i)
    {
        const double edge = (double) std::min (i, frames - 1 - i) / ((double) frames / 4.0);
        const double fade = edge >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos (pi * edge);
        return (float) (fade * amplitude * std::sin (2.0 * pi * cyclesPerSample * (double) i + phase));
    };
}

/** Feeds `frames` of a signal in blocks of `blockLength`, as the renderer's reader would. */
TruePeakMeter measure (int channels, double rate, juce::int64 frames, const Signal& signal, int blockLength = 4096)
{
    TruePeakMeter meter (channels, rate);
    juce::AudioBuffer<float> block (channels, blockLength);
    for (juce::int64 start = 0; start < frames; start += blockLength)
    {
        const int n = (int) std::min<juce::int64> (blockLength, frames - start);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, signal (ch, start + i));
        meter.add (block, n);
    }
    return meter;
}

double db (double linear) { return 20.0 * std::log10 (linear); }

TEST (TruePeak, OversamplesByTheRate)
{
    for (const auto& [rate, factor] :
         {std::pair{22050.0, 4}, {44100.0, 4}, {48000.0, 4}, {88200.0, 4}, {96000.0, 2}, {176400.0, 2}, {192000.0, 1}})
        EXPECT_EQ (TruePeakMeter (2, rate).oversampling(), factor) << rate;
}

TEST (TruePeak, SinesReadTheirPeakWithinTheGridsReach)
{
    // The reading can fall short of a sine's crest only by the grid's reach: half a step of
    // 1 / factor samples from the crest, cos (pi f / (factor fs)); above it, only by the filter's ripple.
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (const double fraction : {0.01, 0.1, 0.25, 0.3, 0.35})
            for (const double phase : {0.0, 0.3, pi / 4.0, 1.1})
            {
                const double amplitude = 0.5;
                const auto frames = (juce::int64) rate / 5;
                const auto meter = measure (1, rate, frames, fadedSine (amplitude, fraction, phase, frames));
                const int factor = meter.oversampling();
                const double reach = std::cos (pi * fraction / factor);
                EXPECT_LE (db (meter.truePeak()), db (amplitude) + 0.03) << rate << " Hz, " << fraction << " fs, phase " << phase;
                EXPECT_GE (db (meter.truePeak()), db (amplitude * reach) - 0.02) << rate << " Hz, " << fraction << " fs, phase " << phase;
                EXPECT_GE (meter.truePeak(), meter.samplePeak());
            }
}

TEST (TruePeak, InterpolatorRippleIsWhatItsCommentStates)
{
    // Sines with a crest halfway between two samples, where only the interpolator reads it: the
    // gain of the in-between phase is the reading over the amplitude, from 0.01 to 0.35 of the rate.
    const double rate = 48000.0, amplitude = 0.5;
    const auto frames = (juce::int64) rate / 5;
    double highest = -1.0, lowest = 1.0;
    for (int step = 1; step <= 35; ++step)
    {
        const double fraction = step / 100.0;
        // A crest at frame frames / 2 + 0.5: sin's argument there is pi / 2.
        const double phase = pi / 2.0 - 2.0 * pi * fraction * ((double) (frames / 2) + 0.5);
        const auto meter = measure (1, rate, frames, fadedSine (amplitude, fraction, phase, frames));
        const double gain = db (meter.truePeak()) - db (amplitude);
        highest = std::max (highest, gain);
        lowest = std::min (lowest, gain);
    }
    EXPECT_GT (highest, 0.02);
    EXPECT_LE (highest, 0.03);
    EXPECT_GE (lowest, -0.015);
}

TEST (TruePeak, QuarterRateSineAtFortyFiveDegreesReadsItsCrestNotItsSamples)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        const auto meter = measure (2, rate, (juce::int64) rate, fadedSine (0.5, 0.25, pi / 4.0, (juce::int64) rate));
        EXPECT_NEAR (db (meter.samplePeak()), -9.03, 0.01) << rate;
        EXPECT_NEAR (db (meter.truePeak()), -6.02, 0.02) << rate;
    }
}

TEST (TruePeak, AgreesWithLibebur128OnNoiseAndClicks)
{
    struct Case
    {
        const char* name;
        double rate;
        Signal signal;
    };
    // Noise through a one-pole low-pass, as music's spectrum falls; and isolated full-scale clicks,
    // whose inter-sample overshoot is the case a true-peak meter exists for.
    auto lowPassNoise = [] (unsigned seed)
    {
        auto state = std::make_shared<std::pair<std::mt19937, float>> (std::mt19937 (seed), 0.0f);
        return [state] (int, juce::int64) mutable
        {
            std::normal_distribution<float> gaussian (0.0f, 0.4f);
            state->second += 0.3f * (gaussian (state->first) - state->second);
            return state->second;
        };
    };
    auto clicks = [] (int channel, juce::int64 i) -> float
    {
        const auto at = i % 4801;
        return at == 100 + channel || at == 101 + channel ? 1.0f : 0.0f;
    };
    const Case cases[] = {{"low-passed noise, 48 kHz", 48000.0, lowPassNoise (1)},
                          {"low-passed noise, 44.1 kHz", 44100.0, lowPassNoise (2)},
                          {"low-passed noise, 96 kHz", 96000.0, lowPassNoise (3)},
                          {"clicks, 48 kHz", 48000.0, clicks}};
    for (const auto& c : cases)
    {
        const auto frames = (juce::int64) c.rate * 3;
        std::vector<float> interleaved ((size_t) frames * 2);
        for (juce::int64 i = 0; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                interleaved[(size_t) (i * 2 + ch)] = c.signal (ch, i);
        auto* reference = ebur128_init (2, (unsigned long) c.rate, EBUR128_MODE_TRUE_PEAK);
        ASSERT_NE (reference, nullptr);
        ebur128_add_frames_float (reference, interleaved.data(), (size_t) frames);
        double expected = 0.0, value = 0.0;
        for (unsigned ch = 0; ch < 2; ++ch)
            if (ebur128_true_peak (reference, ch, &value) == EBUR128_SUCCESS)
                expected = std::max (expected, value);
        ebur128_destroy (&reference);

        const auto meter = measure (2, c.rate, frames, [&] (int ch, juce::int64 i) { return interleaved[(size_t) (i * 2 + ch)]; });
        EXPECT_NEAR (db (meter.truePeak()), db (expected), 0.15) << c.name;
    }
}

TEST (TruePeak, ClicksReadCloseToTheirBandLimitedPeak)
{
    // The wave a click stands for is the sum of a sinc per sample; its crest, found on a fine grid,
    // is what an ideal meter would read. Shapes with more of their energy near the top of the band
    // read further under it, as any finite filter does; none may read over it.
    struct Case
    {
        std::vector<float> shape;
        double shortfallDb;
    };
    const Case cases[] = {{{1.0f, 1.0f}, 0.1}, {{1.0f, 1.0f, 1.0f}, 0.1}, {{-1.0f, 1.0f, 1.0f, -1.0f}, 0.3}, {{1.0f, -1.0f, 1.0f}, 0.3}};
    for (const auto& c : cases)
    {
        const auto count = (int) c.shape.size();
        double ideal = 0.0;
        for (double t = -20.0; t <= count + 20.0; t += 1.0 / 1024.0)
        {
            double x = 0.0;
            for (int k = 0; k < count; ++k)
                x += c.shape[(size_t) k] * (t == k ? 1.0 : std::sin (pi * (t - k)) / (pi * (t - k)));
            ideal = std::max (ideal, std::abs (x));
        }
        const auto meter = measure (1, 48000.0, 400,
                                    [&] (int, juce::int64 i) { return i >= 200 && i < 200 + count ? c.shape[(size_t) (i - 200)] : 0.0f; });
        EXPECT_LE (db (meter.truePeak()), db (ideal) + 0.03) << count << " samples";
        EXPECT_GE (db (meter.truePeak()), db (ideal) - c.shortfallDb) << count << " samples";
    }
}

TEST (TruePeak, BlockLengthsAndChannelsDoNotChangeTheReading)
{
    // A burst that crosses block and chunk boundaries wherever the blocks fall, in one channel only.
    auto burst = [] (int channel, juce::int64 i) -> float
    {
        if (channel != 1)
            return 0.0f;
        return (float) (0.9 * std::sin (0.37 * (double) i) * std::exp (-std::abs ((double) i - 700.0) / 40.0));
    };
    const auto whole = measure (2, 48000.0, 2000, burst, 4096);
    EXPECT_GT (whole.truePeak(), whole.samplePeak());
    for (const int blockLength : {1, 7, 15, 16, 255, 256, 257, 1000})
    {
        const auto pieces = measure (2, 48000.0, 2000, burst, blockLength);
        EXPECT_EQ (pieces.truePeak(), whole.truePeak()) << blockLength;
        EXPECT_EQ (pieces.samplePeak(), whole.samplePeak()) << blockLength;
    }
    const auto swapped = measure (2, 48000.0, 2000, [&] (int ch, juce::int64 i) { return burst (1 - ch, i); });
    EXPECT_EQ (swapped.truePeak(), whole.truePeak());
}

TEST (TruePeak, APeakInTheLastSamplesCountsAsIfSilenceFollowed)
{
    // Two full-scale samples of one sign overshoot between them; here they are the stream's last.
    auto ending = [] (int, juce::int64 i) -> float { return i >= 998 ? 1.0f : i == 997 ? -1.0f : 0.0f; };
    const auto cut = measure (1, 48000.0, 1000, ending);
    const auto padded = measure (1, 48000.0, 1100, [&] (int ch, juce::int64 i) { return i < 1000 ? ending (ch, i) : 0.0f; });
    EXPECT_GT (db (cut.truePeak()), 1.0);
    EXPECT_EQ (cut.truePeak(), padded.truePeak());
}

// As the meter's loops: products and sums rounded apiece even where the target could fuse them.
#if !(defined(__FP_FAST_FMA) || defined(__ARM_FEATURE_FMA) || defined(__aarch64__))
#define SEPARATE_ROUNDING
#define SEPARATE_ROUNDING_HERE
#elif defined(__clang__)
#define SEPARATE_ROUNDING
#define SEPARATE_ROUNDING_HERE _Pragma ("clang fp contract(off)")
#elif defined(__GNUC__)
#define SEPARATE_ROUNDING __attribute__ ((optimize ("fp-contract=off")))
#define SEPARATE_ROUNDING_HERE
#else
#define SEPARATE_ROUNDING
#define SEPARATE_ROUNDING_HERE
#endif

/** The reading by its definition, one point at a time: every sample, and every in-between point
    of the meter's interpolators from the stream's first sample to the silence after its last
    (silence before it too), each tap's product and sum rounded apiece in the taps' order; NaN
    sums and samples are passed over, as std::max passes them. */
SEPARATE_ROUNDING float literalTruePeak (const std::vector<TruePeakMeter::Phase>& phases, const std::vector<std::vector<float>>& channels)
{
    SEPARATE_ROUNDING_HERE
    constexpr int taps = TruePeakMeter::taps;
    float peak = 0.0f;
    for (const auto& samples : channels)
    {
        std::vector<float> padded (samples.size() + 2 * (taps - 1), 0.0f);
        std::copy (samples.begin(), samples.end(), padded.begin() + (taps - 1));
        for (const float x : samples)
            peak = std::max (peak, std::abs (x));
        for (const auto& phase : phases)
            for (size_t n = 0; n + taps <= padded.size(); ++n)
            {
                float sum = 0.0f;
                for (int k = 0; k < taps; ++k)
                    sum = sum + phase[(size_t) k] * padded[n + (size_t) k];
                peak = std::max (peak, std::abs (sum));
            }
    }
    return peak;
}

// The meter's loops (four lanes on x86 and ARM, one past them) against the definition, on the
// signals above and on subnormal, infinite and NaN samples, in blocks that end in every part of
// a loop.
TEST (TruePeak, EveryLoopReadsWhatTheDefinitionGives)
{
    struct Case
    {
        const char* name;
        Signal signal;
    };
    auto noise = [] (unsigned seed, std::vector<float> extremes)
    {
        auto rng = std::make_shared<std::mt19937> (seed);
        return [rng, extremes] (int, juce::int64 i) mutable
        {
            std::uniform_real_distribution<float> unit (-0.7f, 0.7f);
            const float v = unit (*rng);
            return !extremes.empty() && i % 613 == 300 ? extremes[(size_t) (i / 613) % extremes.size()] : v;
        };
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float smallest = std::numeric_limits<float>::denorm_min(), subnormal = std::numeric_limits<float>::min() / 3.0f;
    const Case cases[] = {
        {"sine", fadedSine (0.5, 0.25, pi / 4.0, 3000)},
        {"noise", noise (1, {})},
        {"clicks", [] (int channel, juce::int64 i) -> float { return i % 701 == 100 + channel ? 1.0f : 0.0f; }},
        {"a burst in one channel",
         [] (int channel, juce::int64 i) -> float
         { return channel != 1 ? 0.0f : (float) (0.9 * std::sin (0.37 * (double) i) * std::exp (-std::abs ((double) i - 700.0) / 40.0)); }},
        {"a peak in the last samples", [] (int, juce::int64 i) -> float { return i >= 2998   ? 1.0f
                                                                                 : i == 2997 ? -1.0f
                                                                                             : 0.0f; }},
        {"subnormal samples alone", [=] (int, juce::int64 i) -> float { return i % 3 == 0   ? subnormal
                                                                               : i % 3 == 1 ? -smallest
                                                                                            : 0.0f; }},
        {"subnormal samples among noise", noise (2, {subnormal, -smallest, 0.0f})},
        {"an infinite sample", [=] (int channel, juce::int64 i) -> float { return channel == 0 && i == 1500 ? inf : 0.1f; }},
        {"infinities of both signs", noise (3, {inf, -inf})},
        {"NaN samples among noise", noise (4, {nan, 0.9f, -nan})},
        {"NaN samples in silence", [=] (int, juce::int64 i) -> float { return i % 97 == 5 ? nan : 0.0f; }},
    };
    for (const double rate : {48000.0, 96000.0})
        for (const auto& c : cases)
            for (const int blockLength : {4096, 300, 17, 5})
            {
                constexpr juce::int64 frames = 3000;
                std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) frames));
                for (int ch = 0; ch < 2; ++ch)
                    for (juce::int64 i = 0; i < frames; ++i)
                        channels[(size_t) ch][(size_t) i] = c.signal (ch, i);
                const auto meter = measure (
                    2, rate, frames, [&] (int ch, juce::int64 i) { return channels[(size_t) ch][(size_t) i]; }, blockLength);
                const float expected = literalTruePeak (meter.interpolators(), channels), got = meter.truePeak();
                EXPECT_TRUE (got == expected || std::abs (got - expected) <= 1e-9 * std::abs (expected))
                    << c.name << ", " << rate << " Hz, blocks of " << blockLength << ": " << got << " against " << expected;
            }
}

TEST (TruePeak, SilenceAndNoChannelsReadZero)
{
    EXPECT_EQ (measure (2, 48000.0, 5000, [] (int, juce::int64) { return 0.0f; }).truePeak(), 0.0f);
    EXPECT_EQ (TruePeakMeter (2, 44100.0).truePeak(), 0.0f);
    EXPECT_EQ (TruePeakMeter (0, 44100.0).truePeak(), 0.0f);
}
} // namespace
