/*
 * Reduces audio to two series of short blocks, weighted energy and largest peak, then answers
 * loudness questions from those alone. Both halves cut blocks at the same frames, so equal indices
 * in energies and peaks cover the same audio. Feed all audio to both, call finish once, then
 * query: stepEnergies replays gain and limiter over the series, blocksOf forms gating blocks,
 * gatedLufs averages them, and gainFor searches over that chain.
 */
#include "FirstPassRecord.h"

#include "LimiterEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int blocksPerStep = 100;
// Frames that addPeaks judges together: one cheap bound decides whether they need the detector.
constexpr int stretch = 64;
/** BS.1770's gates: blocks under -70 LUFS, then those 10 LU under the mean of the rest. */
constexpr double absoluteGateLufs = -70.0, relativeGateLu = -10.0;

double lufsOf (double meanSquare) { return -0.691 + 10.0 * std::log10 (meanSquare); }
double meanSquareOf (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); }

// Pools the blocks of all files, so a long file weighs more than a short one. The second pass is
// needed because the relative gate depends on the mean of what passed the absolute one.
double gatedLufs (const std::vector<const std::vector<float>*>& files)
{
    const double absolute = meanSquareOf (absoluteGateLufs);
    double sum = 0.0;
    size_t count = 0;
    for (const auto* blocks : files)
        for (const float z : *blocks)
            if (z > absolute)
            {
                sum += z;
                ++count;
            }
    if (count == 0)
        return -INFINITY;
    const double relative = sum / (double) count * std::pow (10.0, relativeGateLu / 10.0);
    sum = 0.0;
    count = 0;
    for (const auto* blocks : files)
        for (const float z : *blocks)
            if (z > absolute && z > relative)
            {
                sum += z;
                ++count;
            }
    return count == 0 ? -INFINITY : lufsOf (sum / (double) count);
}
} // namespace

bool FirstPassRecord::Blocks::advance() noexcept
{
    if (++frameInStep < nextEdge)
        return false;
    if (++block == blocksPerStep)
    {
        block = 0;
        frameInStep = 0;
    }
    // Multiplying before dividing spreads the remainder: with 4410 frames a step the edges fall at
    // 44, 88, 132, 176, 220 and so on to exactly 4410, so no drift builds up.
    nextEdge = (block + 1) * stepFrames / blocksPerStep;
    return true;
}

FirstPassRecord::FirstPassRecord (int numChannels, double sampleRate)
    : channels (numChannels), rate (sampleRate), stepFrames ((int) ((std::lround (sampleRate) + 5) / 10)), detector (sampleRate),
      windows ((size_t) numChannels, std::vector<float> ((size_t) TruePeakLimiter::taps - 1, 0.0f))
{
    // BS.1770's K-weighting at any rate: the high shelf of the head, then the high pass.
    constexpr double pi = juce::MathConstants<double>::pi;
    double k = std::tan (pi * 1681.974450955533 / sampleRate);
    const double q = 0.7071752369554196, vh = std::pow (10.0, 3.999843853973347 / 20.0), vb = std::pow (vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    const Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                       (1.0 - k / q + k * k) / a0};
    k = std::tan (pi * 38.13547087602444 / sampleRate);
    const double hq = 0.5003270373238773;
    a0 = 1.0 + k / hq + k * k;
    const Biquad highPass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / hq + k * k) / a0};
    filters.assign ((size_t) numChannels, {shelf, highPass});
    for (auto* blocks : {&loudnessBlocks, &peakBlocks})
    {
        blocks->stepFrames = stepFrames;
        blocks->nextEdge = stepFrames / blocksPerStep;
    }
}

// Channels are summed with equal weight. An unfinished block stays in energy, so a call may end
// anywhere inside one.
void FirstPassRecord::addLoudness (const juce::AudioBuffer<float>& audio, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& chain = filters[(size_t) ch];
            const double y = chain[1].run (chain[0].run ((double) audio.getSample (ch, i)));
            energy += y * y;
        }
        if (loudnessBlocks.advance())
        {
            energies.push_back ((float) energy);
            energy = 0.0;
        }
    }
}

// Each window keeps the last taps - 1 samples of earlier calls ahead of the new ones, so an
// interpolation can span two calls.
void FirstPassRecord::addPeaks (const juce::AudioBuffer<float>& audio, int frames)
{
    constexpr int taps = TruePeakLimiter::taps;
    framePeaks.assign ((size_t) frames, 0.0f);
    channelPeaks.resize ((size_t) frames);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& window = windows[(size_t) ch];
        window.resize ((size_t) (taps - 1 + frames));
        std::copy (audio.getReadPointer (ch), audio.getReadPointer (ch) + frames, window.begin() + (taps - 1));
        for (int start = 0; start < frames; start += stretch)
        {
            const int n = std::min (stretch, frames - start);
            const float* w = window.data() + start;
            float loudest = 0.0f;
            for (int i = 0; i < n + taps - 1; ++i)
                loudest = std::max (loudest, std::abs (w[i]));
            // The bound is used only below a quarter of runningPeak, about 12 dB down, so it
            // cannot pass for a new loudest peak.
            float* out = channelPeaks.data() + start;
            // Far under the loudest peak so far, a bound will do: only deep limiting would reach it.
            if (loudest * detector.reach * 4.0f < runningPeak)
                std::fill (out, out + n, loudest * detector.reach);
            else
                detector.peaks (w, n, out);
            for (int i = 0; i < n; ++i)
            {
                framePeaks[(size_t) (start + i)] = std::max (framePeaks[(size_t) (start + i)], out[i]);
                runningPeak = std::max (runningPeak, out[i]);
            }
        }
        // A forward copy to the front stays correct when the ranges overlap, as they do for the
        // few frames of finish.
        std::copy (window.end() - (taps - 1), window.end(), window.begin());
    }
    addPeakFrames (frames);
}

void FirstPassRecord::addPeakFrames (int frames)
{
    // The detector reads taps / 2 frames ahead: its first readings are of the frames before the file.
    for (int i = 0; i < frames; ++i)
    {
        if (peakDelay > 0)
        {
            --peakDelay;
            continue;
        }
        peak = std::max (peak, framePeaks[(size_t) i]);
        if (peakBlocks.advance())
        {
            peaks.push_back (peak);
            peak = 0.0f;
        }
    }
}

// Brings in the last taps / 2 readings, as many as were dropped at the start, so that peaks covers
// the same frames as energies.
void FirstPassRecord::finish()
{
    juce::AudioBuffer<float> silence (channels, TruePeakLimiter::taps / 2);
    silence.clear();
    addPeaks (silence, TruePeakLimiter::taps / 2);
}

double FirstPassRecord::truePeakDbtp() const
{
    // Starts from the unfinished block, which is not in peaks yet. Digital silence gives minus
    // infinity.
    float loudest = peak;
    for (const float p : peaks)
        loudest = std::max (loudest, p);
    return 20.0 * std::log10 ((double) loudest);
}

std::vector<double> FirstPassRecord::stepEnergies (double gainDb, double ceilingDbtp, bool limited) const
{
    // Only whole steps count: 1234 blocks become 1200, or 12 steps, and the tail is left out.
    const size_t blocks = std::min (energies.size(), peaks.size()) / blocksPerStep * blocksPerStep;
    const double power = std::pow (10.0, gainDb / 10.0);
    std::vector<double> steps (blocks / blocksPerStep, 0.0);
    if (!limited)
    {
        for (size_t b = 0; b < blocks; ++b)
            steps[b / blocksPerStep] += (double) energies[b] * power;
        return steps;
    }
    // The limiter a block at a time: its timing scaled to blocks, its gain squared on each block's energy.
    const auto timing = TruePeakLimiter::timingFor (rate);
    const double blockFrames = (double) stepFrames / blocksPerStep;
    LimiterEnvelope envelope (std::max (1, (int) std::lround (timing.ramp / blockFrames)),
                              std::max (1, (int) std::lround (timing.guard / blockFrames)), std::pow (timing.releasePerFrame, blockFrames));
    // The stored peaks are from before the gain, so the gain comes off the threshold: +6 dB under
    // a -1 dBTP ceiling limits from -7, less the margin.
    const auto threshold = (float) std::pow (10.0, (ceilingDbtp - TruePeakLimiter::marginDb - gainDb) / 20.0);
    const auto latency = (size_t) envelope.latency();
    // The envelope answers latency blocks late, so the loop runs on with zero peaks, which ask for
    // no reduction, until the last block has its gain.
    for (size_t b = 0; b < blocks + latency; ++b)
    {
        const float p = b < blocks ? peaks[b] : 0.0f;
        const float g = envelope.next (p > threshold ? threshold / p : 1.0f);
        if (b >= latency)
            steps[(b - latency) / blocksPerStep] += (double) energies[b - latency] * power * (double) g * (double) g;
    }
    return steps;
}

// Every step from the fourth on closes a block of four: 10 steps give 7 blocks, and fewer than 4
// give none, which gatedLufs reports as minus infinity.
std::vector<float> FirstPassRecord::blocksOf (const std::vector<double>& steps) const
{
    std::vector<float> blocks;
    for (size_t s = 3; s < steps.size(); ++s)
        blocks.push_back ((float) ((steps[s - 3] + steps[s - 2] + steps[s - 1] + steps[s]) / (4.0 * stepFrames)));
    return blocks;
}

double FirstPassRecord::lufsAfter (double gainDb, double ceilingDbtp, bool limited) const
{
    const auto blocks = blocksOf (stepEnergies (gainDb, ceilingDbtp, limited));
    return gatedLufs ({&blocks});
}

double FirstPassRecord::programmeLufs (const std::vector<const std::vector<float>*>& files) { return gatedLufs (files); }

FirstPassRecord::Solution FirstPassRecord::gainFor (double targetLufs, double ceilingDbtp) const
{
    const double plain = integratedLufs();
    if (!std::isfinite (plain))
        return {};
    const double free = targetLufs - plain;
    // The most gain the peaks allow without limiting. With target -14 and loudness -20, free is 6;
    // a peak of -3 under a ceiling of -1 allows only 2, less the margin, so the search follows.
    const double limit = ceilingDbtp - TruePeakLimiter::marginDb - truePeakDbtp();
    if (free <= limit)
        return {free, true};
    // The limited loudness rises with the gain: a bracketed secant search (Illinois) finds the target.
    const auto miss = [&] (double gain) { return lufsAfter (gain, ceilingDbtp, true) - targetLufs; };
    // free ignores what the limiter takes away, so it serves as the low end of the bracket.
    double a = std::min (free, limit + maxLimitingDb), fa = miss (a);
    double b = limit + maxLimitingDb, fb = miss (b);
    // When even the highest gain does not exceed the target, it is returned, and counts as reached
    // if less than 0.05 LU is missing.
    if (fb <= 0.0 || a >= b)
        return {b, fb > -0.05};
    double c = a;
    for (int i = 0; i < 24; ++i)
    {
        c = b - fb * (b - a) / (fb - fa);
        const double fc = miss (c);
        if (std::abs (fc) < 0.002)
            break;
        // Halving the miss of the end that stays pulls the next guess towards it, so that end does
        // not remain stuck while the other creeps.
        if ((fc < 0.0) == (fa < 0.0))
        {
            a = c;
            fa = fc;
            fb /= 2.0;
        }
        else
        {
            b = c;
            fb = fc;
            fa /= 2.0;
        }
    }
    return {c, true};
}
