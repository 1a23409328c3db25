#include "TruePeakLimiter.h"

#include "VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Ramp before a peak: long enough that the gain's turn adds no audible edge. */
constexpr double rampSeconds = 0.0015;
/** Release: slow beside a tone's period, so a steady tone is held at one gain and stays undistorted. */
constexpr double releaseSeconds = 0.08;
/** Outputs read together: a run whose inputs cannot reach the threshold skips the interpolator. */
constexpr int stretch = 64;
} // namespace

TruePeakLimiter::Timing TruePeakLimiter::timingFor (double sampleRate)
{
    return {std::max (1, (int) std::lround (rampSeconds * sampleRate)), taps, std::exp (-1.0 / (releaseSeconds * sampleRate))};
}

TruePeakLimiter::TruePeakLimiter (int numChannels, double sampleRate, double ceilingDbtp)
    : first (numChannels, sampleRate, (float) std::pow (10.0, (ceilingDbtp - marginDb) / 20.0)),
      second (numChannels, sampleRate, (float) std::pow (10.0, (ceilingDbtp - marginDb) / 20.0))
{
}

int TruePeakLimiter::process (juce::AudioBuffer<float>& audio, int frames) { return process (audio, 0, frames); }

int TruePeakLimiter::process (juce::AudioBuffer<float>& audio, int offset, int frames)
{
    return second.process (audio, offset, first.process (audio, offset, frames));
}

int TruePeakLimiter::flush (juce::AudioBuffer<float>& audio)
{
    const int fromFirst = second.process (audio, 0, first.flush (audio, 0));
    return fromFirst + second.flush (audio, fromFirst);
}

TruePeakLimiter::Stage::Stage (int numChannels, double sampleRate, float thresholdToUse)
    : channels (numChannels), threshold (thresholdToUse), detector (sampleRate),
      envelope (timingFor (sampleRate).ramp, timingFor (sampleRate).guard, timingFor (sampleRate).releasePerFrame),
      windows ((size_t) numChannels), delay ((size_t) numChannels)
{
    for (auto& line : delay)
        line.assign ((size_t) latency(), 0.0f);
    for (auto& window : windows)
        window.assign ((size_t) taps - 1, 0.0f);
    pending = latency();
}

int TruePeakLimiter::Stage::flush (juce::AudioBuffer<float>& audio, int offset)
{
    audio.clear (offset, latency());
    return process (audio, offset, latency());
}

int TruePeakLimiter::Stage::process (juce::AudioBuffer<float>& audio, int offset, int frames)
{
    framePeaks.assign ((size_t) frames, 0.0f);
    channelPeaks.resize ((size_t) frames);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& window = windows[(size_t) ch];
        window.resize ((size_t) (taps - 1 + frames));
        std::copy (audio.getReadPointer (ch, offset), audio.getReadPointer (ch, offset) + frames, window.begin() + (taps - 1));
        for (int start = 0; start < frames; start += stretch)
        {
            const int n = std::min (stretch, frames - start);
            const float* w = window.data() + start;
            if (vectormath::loudestOf (w, n + taps - 1) * detector.reach <= threshold)
                continue; // nothing here can reach the threshold, between samples or on them
            detector.peaks (w, n, channelPeaks.data() + start);
            vectormath::raise (framePeaks.data() + start, channelPeaks.data() + start, n);
        }
        std::copy (window.end() - (taps - 1), window.end(), window.begin());
    }

    auto& gains = channelPeaks; // read; now the gain of each output frame
    vectormath::gainsUnder (framePeaks.data(), threshold, gains.data(), frames);
    envelope.run (gains.data(), frames);

    // Each line holds the last latency() inputs, then this block's: frame j leaves as line[j] times its gain.
    const int length = latency();
    const auto skip = (int) std::min<juce::int64> (pending, frames);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* io = audio.getWritePointer (ch, offset);
        auto& line = delay[(size_t) ch];
        line.resize ((size_t) (length + frames));
        std::copy (io, io + frames, line.begin() + length);
        for (int j = skip; j < frames; ++j)
            io[j - skip] = line[(size_t) j] * gains[(size_t) j];
        std::copy (line.begin() + frames, line.begin() + frames + length, line.begin());
    }
    // Fed the flush's silence, this yields exactly the frames still held back: as many out as went in.
    const int produced = frames - skip;
    limited += vectormath::countUnderOne (gains.data() + skip, frames - skip, smallestGain);
    pending -= skip;
    return produced;
}

double TruePeakLimiter::Stage::largestReductionDb() const noexcept
{
    return smallestGain < 1.0f ? -20.0 * std::log10 ((double) smallestGain) : 0.0;
}
