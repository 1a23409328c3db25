// The true-peak limiter: a steady tone held at one gain without distortion, no overs between
// samples as a finer interpolator than its own reads them, and output that lines up with the
// input frame for frame, whatever the blocks.

#include "FirstPassRecord.h"
#include "LimiterEnvelope.h"
#include "TruePeakLimiter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace
{
constexpr double halfTurn = juce::MathConstants<double>::pi;

using ToneSource = std::function<float (int channel, int frame)>;

/** Runs `frames` of `signal` through a limiter in blocks of `block` and returns what comes out. */
juce::AudioBuffer<float> limitSignal (TruePeakLimiter& limiter, int channels, int frames, const ToneSource& signal, int block = 4096)
{
    juce::AudioBuffer<float> out (channels, frames);
    juce::AudioBuffer<float> buffer (channels, std::max (block, limiter.latency()));
    int written = 0;
    const auto keep = [&] (int n)
    {
        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, written, buffer, ch, 0, n);
        written += n;
    };
    for (int start = 0; start < frames; start += block)
    {
        const int n = std::min (block, frames - start);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, signal (ch, start + i));
        keep (limiter.process (buffer, n));
    }
    keep (limiter.flush (buffer));
    EXPECT_EQ (written, frames);
    return out;
}

/** The true peak in dBTP as an 8 times oversampling, 128-tap interpolator reads it: finer than
    the limiter's own and than the meters it is checked against. */
double finePeakDb (const juce::AudioBuffer<float>& audio)
{
    constexpr int factor = 8, half = 64;
    double peak = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* x = audio.getReadPointer (ch);
        const int n = audio.getNumSamples();
        for (int i = 0; i < n; ++i)
            for (int p = 0; p < factor; ++p)
            {
                double sum = 0.0;
                const double t = i + (double) p / factor;
                for (int k = std::max (0, i - half + 1); k <= std::min (n - 1, i + half); ++k)
                {
                    const double d = t - k;
                    const double window = 0.5 + 0.5 * std::cos (halfTurn * d / (half + 1));
                    sum += x[k] * (d == 0.0 ? 1.0 : std::sin (halfTurn * d) / (halfTurn * d)) * window;
                }
                peak = std::max (peak, std::abs (sum));
            }
    }
    return 20.0 * std::log10 (peak);
}

/** The true peak in dBTP as libebur128 reads it (4 times oversampled, as ffmpeg's meter). */
double meterPeakDb (const juce::AudioBuffer<float>& audio, double rate)
{
    const int channels = audio.getNumChannels(), n = audio.getNumSamples();
    auto* meter = ebur128_init ((unsigned) channels, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved ((size_t) (n * channels));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            interleaved[(size_t) (i * channels + ch)] = audio.getSample (ch, i);
    ebur128_add_frames_float (meter, interleaved.data(), (size_t) n);
    double peak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        double one = 0.0;
        ebur128_true_peak (meter, (unsigned) ch, &one);
        peak = std::max (peak, one);
    }
    ebur128_destroy (&meter);
    return 20.0 * std::log10 (peak);
}
} // namespace

TEST (TruePeakLimiter, ASteadyToneLimitedBySixDecibelsKeepsItsDistortionUnderMinusSixty)
{
    for (const double rate : {44100.0, 48000.0})
    {
        SCOPED_TRACE (rate);
        const double ceiling = -1.0;
        const double amplitude = std::pow (10.0, (ceiling - TruePeakLimiter::marginDb + 6.0) / 20.0);
        const int frames = (int) (3 * rate);
        TruePeakLimiter limiter (2, rate, ceiling);
        const auto out = limitSignal (limiter, 2, frames,
                                      [&] (int, int i) { return (float) (amplitude * std::sin (2.0 * halfTurn * 1000.0 * i / rate)); });
        EXPECT_NEAR (limiter.largestReductionDb(), 6.0, 0.05);

        // THD+N over the last second, long after the attack: all that is not the fundamental.
        const int from = frames - (int) rate, to = frames;
        double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
        for (int i = from; i < to; ++i)
        {
            const double s = std::sin (2.0 * halfTurn * 1000.0 * i / rate), c = std::cos (2.0 * halfTurn * 1000.0 * i / rate);
            const double y = out.getSample (0, i);
            ss += s * s, sc += s * c, cc += c * c, ys += y * s, yc += y * c;
        }
        const double det = ss * cc - sc * sc, a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
        double signal = 0.0, residue = 0.0;
        for (int i = from; i < to; ++i)
        {
            const double fit = a * std::sin (2.0 * halfTurn * 1000.0 * i / rate) + b * std::cos (2.0 * halfTurn * 1000.0 * i / rate);
            signal += fit * fit;
            residue += (out.getSample (0, i) - fit) * (out.getSample (0, i) - fit);
        }
        EXPECT_LT (10.0 * std::log10 (residue / signal), -60.0);
        EXPECT_NEAR (20.0 * std::log10 (std::hypot (a, b)), ceiling - TruePeakLimiter::marginDb, 0.1);
    }
}

TEST (TruePeakLimiter, NoOversBetweenSamplesOnMaterialThatMakesThem)
{
    std::mt19937 random (7);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    // Noise shaped as recordings are, falling towards the top of the band (two-point average).
    std::vector<float> noise (48000 * 2);
    std::vector<float> white (noise.size());
    for (auto& v : white)
        v = gauss (random);
    float last = 0.0f;
    for (auto& v : noise)
    {
        const float next = gauss (random);
        v = 0.5f * (next + last);
        last = next;
    }
    const struct
    {
        const char* name;
        ToneSource signal;
        bool fullBand = false;
    } cases[] = {
        {"full-scale square", [] (int, int i) { return (i / 40) % 2 == 0 ? 1.0f : -1.0f; }},
        {"quarter-rate sine at 45 degrees, +6 dB",
         [] (int, int i) { return (float) (2.0 * std::sin (halfTurn / 2.0 * i + halfTurn / 4.0)); }},
        {"noise 6 dB over", [&] (int ch, int i) { return 0.6f * noise[(size_t) (i + ch * 48000)]; }},
        {"full-band noise 9 dB over", [&] (int ch, int i) { return 0.9f * white[(size_t) (i + ch * 48000)]; }, true},
        {"clicks in silence", [] (int ch, int i) { return i % 9000 == 4500 + ch ? 1.0f : 0.0f; }},
        {"a jump of 30 dB", [&] (int ch, int i) { return (i < 12000 ? 0.02f : 0.6f) * noise[(size_t) (i + ch * 48000)]; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TruePeakLimiter limiter (2, 48000.0, -1.0);
        const auto out = limitSignal (limiter, 2, 24000, c.signal, 1000);
        // Deeply limited full-band noise moves energy to the band's edge, where interpolators part
        // ways: there the ceiling holds as 4 times oversampling meters read it, with their tolerance.
        if (c.fullBand)
            EXPECT_LE (meterPeakDb (out, 48000.0), -1.0 + 0.1);
        else
            EXPECT_LE (finePeakDb (out), -1.0 + 0.02);
        EXPECT_GT (limiter.framesLimited(), 0);
    }
}

TEST (TruePeakLimiter, OutputLinesUpWithTheInputAndPassesUntouchedWhenUnderTheCeiling)
{
    const auto quiet = [] (int ch, int i) { return (float) (0.25 * std::sin (0.01 * i + ch)); };
    // Blocks longer and shorter than the look-ahead, and a whole input shorter than it.
    for (const auto& [frames, block] : {std::pair{20000, 4096}, std::pair{20000, 7}, std::pair{30, 16}, std::pair{1, 1}})
    {
        SCOPED_TRACE (std::to_string (frames) + " frames in blocks of " + std::to_string (block));
        TruePeakLimiter limiter (2, 48000.0, -1.0);
        const auto out = limitSignal (limiter, 2, frames, quiet, block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (out.getSample (ch, i), quiet (ch, i)) << ch << " " << i;
        EXPECT_EQ (limiter.framesLimited(), 0);
        EXPECT_EQ (limiter.largestReductionDb(), 0.0);
    }

    // Limited, the output is the input times a gain under one: no lag, no lead.
    const auto loud = [] (int, int i) { return (float) (2.0 * std::sin (0.05 * i)); };
    TruePeakLimiter limiter (1, 48000.0, -1.0);
    const auto out = limitSignal (limiter, 1, 20000, loud, 512);
    for (int i = 100; i < 20000; i += 37)
    {
        if (std::abs (loud (0, i)) > 0.5f)
        {
            EXPECT_NEAR (out.getSample (0, i) / loud (0, i), 0.44, 0.01) << i;
        }
    }
}

TEST (FirstPassRecord, ReadsLoudnessAsLibebur128AndPoolsFilesAsOneProgramme)
{
    // Two stereo tones at two levels and rates' worth of blocks; the record against the reference.
    for (const double rate : {44100.0, 48000.0})
    {
        SCOPED_TRACE (rate);
        std::vector<std::vector<float>> blocks;
        std::vector<ebur128_state*> references;
        for (const double level : {-23.0, -33.0})
        {
            FirstPassRecord record (2, rate);
            auto* reference = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I);
            juce::AudioBuffer<float> audio (2, 4800);
            std::vector<float> interleaved (4800 * 2);
            const double amplitude = std::pow (10.0, level / 20.0);
            for (int start = 0; start < (int) (5 * rate); start += 4800)
            {
                for (int i = 0; i < 4800; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        interleaved[(size_t) (i * 2 + ch)] = (float) (amplitude * std::sin (2.0 * halfTurn * 997.0 * (start + i) / rate));
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 4800; ++i)
                        audio.setSample (ch, i, interleaved[(size_t) (i * 2 + ch)]);
                record.addLoudness (audio, 4800);
                record.addPeaks (audio, 4800);
                ebur128_add_frames_float (reference, interleaved.data(), 4800);
            }
            record.finish();
            double expected = 0.0;
            ebur128_loudness_global (reference, &expected);
            EXPECT_NEAR (record.integratedLufs(), expected, 0.01);
            // Cut off mid-wave, the tone's end adds a peak between samples of its own.
            EXPECT_GE (record.truePeakDbtp(), level - 0.05);
            blocks.push_back (record.gatingBlocks());
            references.push_back (reference);
        }
        double pooled = 0.0;
        ebur128_loudness_global_multiple (references.data(), references.size(), &pooled);
        EXPECT_NEAR (FirstPassRecord::programmeLufs ({&blocks[0], &blocks[1]}), pooled, 0.01);
        for (auto* reference : references)
            ebur128_destroy (&reference);
    }
}

TEST (FirstPassRecord, BlocksOfWholeFoldsChangeNothingOfIt)
{
    // Noise under a tremolo, loud enough to be limited: fed in blocks of one fold or of several, the same record.
    constexpr double rate = 48000.0;
    constexpr int frames = 10 * 48000;
    juce::AudioBuffer<float> audio (2, frames);
    std::minstd_rand random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, noise (random) * (float) (0.5 + 0.45 * std::sin (2.0 * halfTurn * 0.3 * i / rate)));
    struct Read
    {
        std::vector<float> blocks, limitedBlocks, deeplyLimitedBlocks;
        double truePeak, gain;
    };
    const auto readIn = [&] (int fold, int block)
    {
        FirstPassRecord record (2, rate, fold);
        juce::AudioBuffer<float> part (2, block);
        for (int start = 0; start < frames; start += block)
        {
            const int n = std::min (block, frames - start);
            for (int ch = 0; ch < 2; ++ch)
                part.copyFrom (ch, 0, audio, ch, start, n);
            record.addLoudness (part, n);
            record.addPeaks (part, n);
        }
        record.finish();
        return Read{record.gatingBlocks(), record.gatingBlocksAfter (6.0, -1.0), record.gatingBlocksAfter (30.0, -1.0),
                    record.truePeakDbtp(), record.gainFor (-6.0, -1.0).gainDb};
    };
    // 16016: a fold of 16 host blocks of 1001 frames, which 64-frame stretches do not divide.
    for (const int fold : {16384, 16016, 40000})
        for (const int folds : {2, 4, 7})
        {
            SCOPED_TRACE (testing::Message() << fold << " x " << folds);
            const auto one = readIn (fold, fold), several = readIn (fold, folds * fold);
            EXPECT_EQ (several.blocks, one.blocks);
            EXPECT_EQ (several.limitedBlocks, one.limitedBlocks);
            // So deep that the bounds read in the quiet parts are limited too.
            EXPECT_EQ (several.deeplyLimitedBlocks, one.deeplyLimitedBlocks);
            EXPECT_EQ (several.truePeak, one.truePeak);
            EXPECT_EQ (several.gain, one.gain);
        }
}

TEST (TruePeakLimiter, TheDetectorReadsWhatItsPhasesSumToAtEveryLengthAndRate)
{
    // Its folded, vectored sums against each phase summed tap by tap, on noise with peaks of both signs.
    constexpr int taps = TruePeakLimiter::taps;
    std::mt19937 noise (3);
    std::normal_distribution<float> draw (0.0f, 0.3f);
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        const TruePeakLimiter::Detector detector (rate);
        EXPECT_EQ ((int) detector.phases.size(), detector.factor - 1) << rate;
        for (const int frames : {1, 5, 8, 13, 64, 71, 100})
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (frames) + " frames");
            std::vector<float> window ((size_t) (frames + taps - 1));
            for (auto& x : window)
                x = draw (noise);
            std::vector<float> read ((size_t) frames);
            detector.peaks (window.data(), frames, read.data());
            for (int j = 0; j < frames; ++j)
            {
                double expected = std::abs (window[(size_t) (j + taps / 2 - 1)]);
                for (const auto& phase : detector.phases)
                {
                    double sum = 0.0;
                    for (int k = 0; k < taps; ++k)
                        sum += (double) phase[(size_t) k] * window[(size_t) (j + k)];
                    expected = std::max (expected, std::abs (sum));
                }
                EXPECT_NEAR (read[(size_t) j], expected, 2e-6) << "frame " << j;
            }
            // A frame reads the same at the end of a short call as inside a long one.
            if (frames > 8)
            {
                std::vector<float> tail (3);
                detector.peaks (window.data() + frames - 3, 3, tail.data());
                for (int j = 0; j < 3; ++j)
                    EXPECT_EQ (tail[(size_t) j], read[(size_t) (frames - 3 + j)]);
            }
            // Every frame alone, as the narrowest code reads it, against the long call (sixteen at a time where there is AVX).
            for (int j = 0; j < frames; ++j)
            {
                float alone = 0.0f;
                detector.peaks (window.data() + j, 1, &alone);
                EXPECT_EQ (alone, read[(size_t) j]) << "frame " << j;
            }
        }
    }
}

TEST (LimiterEnvelope, ReturnsToExactlyOneAfterItsReleaseAndRunsAsStepByStep)
{
    // One dip to half, then unity: the gain comes back to exactly 1 within 1.5 s at 48 kHz (the
    // release's 80 ms, fifteen times over, to under half a float's step below 1), not just near it.
    const auto timing = TruePeakLimiter::timingFor (48000.0);
    LimiterEnvelope stepped (timing.ramp, timing.guard, timing.releasePerFrame);
    LimiterEnvelope blocked (timing.ramp, timing.guard, timing.releasePerFrame);
    constexpr int frames = 96000;
    std::vector<float> allowed ((size_t) frames, 1.0f);
    for (int i = 1000; i < 1100; ++i)
        allowed[(size_t) i] = 0.5f;
    std::vector<float> gains = allowed;
    for (int start = 0; start < frames; start += 777)
        blocked.run (gains.data() + start, std::min (777, frames - start));
    int lastBelowOne = -1;
    for (int i = 0; i < frames; ++i)
    {
        const float g = stepped.next (allowed[(size_t) i]);
        ASSERT_EQ (g, gains[(size_t) i]) << "frame " << i;
        if (g < 1.0f)
            lastBelowOne = i;
    }
    EXPECT_GT (lastBelowOne, 1100);
    EXPECT_LT (lastBelowOne, 1100 + 72000) << "the gain never came back to exactly 1";
    EXPECT_NEAR (*std::min_element (gains.begin(), gains.end()), 0.5f, 1e-6f);
}
