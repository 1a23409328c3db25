#include "TruePeakLimiter.h"

#include "KaiserWindow.h"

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

TruePeakLimiter::Detector::Detector (double sampleRate) : factor (sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1), reach (1.0f)
{
    // Kaiser-windowed sincs through the pair at the centre of `taps` samples, one per in-between point.
    constexpr double beta = 6.0, pi = juce::MathConstants<double>::pi;
    const double half = taps / 2;
    for (int p = 1; p < factor; ++p)
    {
        std::vector<double> h ((size_t) taps);
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            const double x = (double) k - (half - 1.0) - (double) p / factor;
            const double r = x / half;
            h[(size_t) k] = std::sin (pi * x) / (pi * x) * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
            sum += h[(size_t) k];
        }
        std::vector<float> phase ((size_t) taps);
        float absolute = 0.0f;
        for (int k = 0; k < taps; ++k)
        {
            phase[(size_t) k] = (float) (h[(size_t) k] / sum);
            absolute += std::abs (phase[(size_t) k]);
        }
        reach = std::max (reach, absolute);
        phases.push_back (std::move (phase));
    }
}

void TruePeakLimiter::Detector::peaks (const float* window, int frames, float* out) const
{
    for (int j = 0; j < frames; ++j)
        out[j] = std::abs (window[j + taps / 2 - 1]);
    sums.resize ((size_t) frames);
    for (const auto& phase : phases)
    {
        // Tap by tap across the frames, so the compiler runs the frames side by side in vectors.
        std::fill (sums.begin(), sums.end(), 0.0f);
        for (int k = 0; k < taps; ++k)
        {
            const float c = phase[(size_t) k];
            const float* x = window + k;
            for (int j = 0; j < frames; ++j)
                sums[(size_t) j] += c * x[j];
        }
        for (int j = 0; j < frames; ++j)
            out[j] = std::max (out[j], std::abs (sums[(size_t) j]));
    }
}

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
            float loudest = 0.0f;
            for (int i = 0; i < n + taps - 1; ++i)
                loudest = std::max (loudest, std::abs (w[i]));
            if (loudest * detector.reach <= threshold)
                continue; // nothing here can reach the threshold, between samples or on them
            detector.peaks (w, n, channelPeaks.data() + start);
            for (int i = 0; i < n; ++i)
                framePeaks[(size_t) (start + i)] = std::max (framePeaks[(size_t) (start + i)], channelPeaks[(size_t) (start + i)]);
        }
        std::copy (window.end() - (taps - 1), window.end(), window.begin());
    }

    auto& gains = channelPeaks; // read; now the gain of each output frame
    for (int j = 0; j < frames; ++j)
    {
        const float peak = framePeaks[(size_t) j];
        gains[(size_t) j] = envelope.next (peak > threshold ? threshold / peak : 1.0f);
    }

    const int length = latency();
    const auto skip = (int) std::min<juce::int64> (pending, frames);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* io = audio.getWritePointer (ch, offset);
        auto& line = delay[(size_t) ch];
        size_t at = delayAt;
        int out = 0;
        for (int j = 0; j < frames; ++j)
        {
            const float in = io[j];
            const float delayed = line[at] * gains[(size_t) j];
            line[at] = in;
            at = at + 1 == (size_t) length ? 0 : at + 1;
            if (j >= skip)
                io[out++] = delayed;
        }
    }
    delayAt = (delayAt + (size_t) frames) % (size_t) std::max (length, 1);
    // Fed the flush's silence, this yields exactly the frames still held back: as many out as went in.
    const int produced = frames - skip;
    for (int j = skip; j < frames; ++j)
        if (gains[(size_t) j] < 1.0f)
        {
            ++limited;
            smallestGain = std::min (smallestGain, gains[(size_t) j]);
        }
    pending -= skip;
    return produced;
}

double TruePeakLimiter::Stage::largestReductionDb() const noexcept
{
    return smallestGain < 1.0f ? -20.0 * std::log10 ((double) smallestGain) : 0.0;
}
