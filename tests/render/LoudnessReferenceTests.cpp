// The integrated loudness of short files (1 to 5 s) against a literal reading of ITU-R BS.1770-4:
// the 48 kHz K-weighting coefficients as the standard prints them, 400 ms blocks every 100 ms that
// lie wholly inside the file (a partial block at the end does not count), the absolute gate at
// -70 LUFS, then the relative gate 10 LU under the mean of the blocks that passed it.

#include "FirstPassRecord.h"
#include "GatedLoudness.h"
#include "Loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

/** BS.1770-4, as written: direct-form biquads with the printed coefficients, blocks summed afresh. */
double literalLufs (const juce::AudioBuffer<float>& audio)
{
    const int n = audio.getNumSamples();
    std::vector<std::vector<double>> weighted;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        std::vector<double> x (audio.getReadPointer (ch), audio.getReadPointer (ch) + n);
        const double stages[2][5] = {{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585},
                                     {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}};
        for (const auto& c : stages)
        {
            std::vector<double> y ((size_t) n);
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                y[i] = c[0] * x[i] + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
                x2 = x1;
                x1 = x[i];
                y2 = y1;
                y1 = y[i];
            }
            x = y;
        }
        weighted.push_back (x);
    }
    const int block = 19200, hop = 4800;
    std::vector<double> z;
    for (int start = 0; start + block <= n; start += hop)
    {
        double sum = 0.0;
        for (const auto& y : weighted)
            for (int i = start; i < start + block; ++i)
                sum += y[(size_t) i] * y[(size_t) i];
        z.push_back (sum / block);
    }
    const auto lufs = [] (double meanSquare) { return -0.691 + 10.0 * std::log10 (meanSquare); };
    double sum = 0.0;
    int count = 0;
    for (const double v : z)
        if (lufs (v) > -70.0)
        {
            sum += v;
            ++count;
        }
    if (count == 0)
        return -INFINITY;
    const double relative = lufs (sum / count) - 10.0;
    sum = 0.0;
    count = 0;
    for (const double v : z)
        if (lufs (v) > -70.0 && lufs (v) > relative)
        {
            sum += v;
            ++count;
        }
    return lufs (sum / count);
}

struct ShortFile
{
    const char* name;
    double seconds;
    int channels;
    std::function<double (double t, int channel, std::mt19937& noise)> signal;
};

/** Runs `audio` through `add` in blocks of an awkward length, as a render's stream would come. */
void feed (const juce::AudioBuffer<float>& audio, const std::function<void (const juce::AudioBuffer<float>&, int)>& add)
{
    constexpr int block = 1723;
    juce::AudioBuffer<float> part (audio.getNumChannels(), block);
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        const int n = std::min (block, audio.getNumSamples() - start);
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            part.copyFrom (ch, 0, audio, ch, start, n);
        add (part, n);
    }
}
} // namespace

TEST (ShortFileLoudness, OursReadsAsTheStandardsBlocksAndGatesDo)
{
    const double pi = juce::MathConstants<double>::pi;
    const std::vector<ShortFile> files = {
        {"a steady tone of one second", 1.0, 2, [pi] (double t, int, std::mt19937&) { return 0.3 * std::sin (2 * pi * 997 * t); }},
        {"noise phrases with pauses, 4 s, where the relative gate drops the quiet", 4.0, 2,
         [] (double t, int, std::mt19937& noise)
         {
             const double level = std::fmod (t, 1.0) < 0.6 ? 0.25 : 0.004;
             return level * std::normal_distribution<double> (0.0, 1.0) (noise);
         }},
        {"a loud last 300 ms in no whole block, 2.3 s", 2.3, 1,
         [pi] (double t, int, std::mt19937&) { return (t > 2.0 ? 0.9 : 0.05) * std::sin (2 * pi * 440 * t); }},
        {"a tone starting at 250 ms, 1.37 s", 1.37, 2,
         [pi] (double t, int ch, std::mt19937&) { return t < 0.25 ? 0.0 : (ch == 0 ? 0.2 : 0.1) * std::sin (2 * pi * 150 * t); }},
        {"a fading sweep of 5 s", 5.0, 2,
         [pi] (double t, int, std::mt19937&) { return 0.5 * (1.0 - t / 5.0) * std::sin (2 * pi * (100 + 800 * t) * t); }},
    };
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.name);
        std::mt19937 noise (5);
        const int n = (int) std::lround (file.seconds * rate);
        juce::AudioBuffer<float> audio (file.channels, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < file.channels; ++ch)
                audio.setSample (ch, i, (float) file.signal (i / rate, ch, noise));
        const double expected = literalLufs (audio);
        ASSERT_TRUE (std::isfinite (expected));

        GatedLoudness gated (file.channels, rate);
        FirstPassRecord record (file.channels, rate);
        LoudnessMeter meter (file.channels, rate, LoudnessMeter::Reads::loudness);
        feed (audio,
              [&] (const juce::AudioBuffer<float>& a, int frames)
              {
                  gated.add (a, frames);
                  record.addLoudness (a, frames);
                  record.addPeaks (a, frames);
                  meter.add (a, frames);
              });
        record.finish();
        EXPECT_NEAR (gated.integratedLufs(), expected, 0.01);
        EXPECT_NEAR (record.integratedLufs(), expected, 0.01);
        // libebur128 keeps blocks in 0.1 LU bins here (a fixed memory however long the file).
        EXPECT_NEAR (meter.figures().integratedLufs, expected, 0.05);
    }
}
