#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The inter-sample peak of a stream, and its sample peak, fed planar blocks of any length.
    Below 96 kHz it reads the wave 4 times per sample, below 192 kHz twice, and above that the
    samples themselves. Each in-between point comes from a 16-tap Kaiser-windowed sinc whose gain
    lies within +0.028 dB (at 0.29 of the sample rate) and -0.013 dB up to 0.35 of the rate,
    within +0.043 / -0.029 dB up to 0.4, and falls to -2.6 dB at 0.45: full-band noise reads up to
    a few tenths of a dB under a longer interpolator. Silence is taken to follow the stream, so a
    peak in its last samples still counts. */
class TruePeakMeter
{
public:
    TruePeakMeter (int numChannels, double sampleRate);

    void add (const juce::AudioBuffer<float>& audio, int numFrames);

    /** Linear peaks of the loudest channel; 0 for silence. */
    float truePeak() const;
    float samplePeak() const;

    int oversampling() const noexcept { return factor; }

    static constexpr int taps = 16;
    using Phase = std::array<float, taps>;

    /** The interpolator of each in-between point, coefficients in the order they meet the samples. */
    const std::vector<Phase>& interpolators() const noexcept { return phases; }

private:
    static constexpr int chunk = 256;

    struct Channel
    {
        std::array<float, taps - 1 + chunk> window{}; ///< the last taps - 1 samples, then the chunk at hand
        std::array<float, chunk> peaks{};             ///< largest in-between value seen at each position of a chunk
        float samplePeak = 0.0f;
    };

    void readChunk (Channel& channel, int length) const;
    static void interpolate (const Phase& phase, const float* window, float* peaks, int length);

    int factor;
    std::vector<Phase> phases; ///< one per in-between point, coefficients in the order they meet the window
    std::vector<Channel> channels;
};
