#include "DemoSignal.h"

#include <cmath>
#include <cstdint>

namespace
{
/** Small deterministic noise source; the demo must not depend on the C library's rand(). */
struct Noise
{
    std::uint32_t state = 0x9e3779b9u;
    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }
};

struct Passage
{
    double startSeconds;
    double levelDb; ///< peak level of the chord in this passage
    double rootHz;
};

// Quiet verse, louder build, a loud chorus near full scale, a whisper, and a hard ending.
constexpr Passage passages[] = {
    {0.0, -36.0, 110.0}, {1.0, -27.0, 146.83}, {2.0, -18.0, 130.81}, {3.0, -9.0, 110.0},
    {4.0, -2.0, 164.81}, {5.0, -48.0, 98.0},   {6.0, -12.0, 123.47}, {7.0, -4.0, 110.0},
};
constexpr double lengthSeconds = 8.0;
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate)
{
    const int numFrames = (int) std::lround (lengthSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, numFrames);
    Noise noise;
    double phase[3]{};
    double hitEnvelope = 0.0;

    for (int i = 0; i < numFrames; ++i)
    {
        const double t = i / sampleRate;
        const auto& passage = passages[std::min<size_t> ((size_t) t, std::size (passages) - 1)];
        const double inPassage = t - passage.startSeconds;

        // A soft attack and a short release at each passage boundary keep the edges musical.
        const double fade = std::min ({1.0, inPassage / 0.02, (1.0 - inPassage) / 0.05 + 0.2});
        const double amplitude = std::pow (10.0, passage.levelDb / 20.0) * std::max (0.0, fade);

        double chord = 0.0;
        const double ratios[3] = {1.0, 1.25, 1.5};
        for (int v = 0; v < 3; ++v)
        {
            phase[v] += passage.rootHz * ratios[v] / sampleRate;
            phase[v] -= std::floor (phase[v]);
            const double p = 2.0 * juce::MathConstants<double>::pi * phase[v];
            chord += (std::sin (p) + 0.3 * std::sin (2.0 * p) + 0.15 * std::sin (3.0 * p)) / 4.35;
        }

        // Drum-like hits four times a second in the louder passages catch the ceiling stage.
        if (passage.levelDb > -20.0 && std::fmod (t, 0.25) < 1.0 / sampleRate)
            hitEnvelope = 1.0;
        hitEnvelope *= std::exp (-1.0 / (0.03 * sampleRate));
        const double hit = hitEnvelope * noise.next() * std::pow (10.0, (passage.levelDb + 4.0) / 20.0);

        const double left = amplitude * chord + hit;
        const double right =
            amplitude * (0.9 * chord + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t) * chord) + 0.8 * hit;
        buffer.setSample (0, i, (float) juce::jlimit (-1.0, 1.0, left));
        buffer.setSample (1, i, (float) juce::jlimit (-1.0, 1.0, right));
    }
    return buffer;
}
