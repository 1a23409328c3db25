#include "FirstPassRecord.h"

#include "GatedLoudness.h"
#include "LimiterEnvelope.h"
#include "VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int blocksPerStep = 100;
constexpr int stretch = 64;
} // namespace

bool FirstPassRecord::Blocks::advance (int frames) noexcept
{
    if ((frameInStep += frames) < nextEdge)
        return false;
    if (++block == blocksPerStep)
    {
        block = 0;
        frameInStep = 0;
    }
    nextEdge = (block + 1) * stepFrames / blocksPerStep;
    return true;
}

FirstPassRecord::FirstPassRecord (int numChannels, double sampleRate, int foldFramesToUse)
    : channels (numChannels), rate (sampleRate), stepFrames (stepFramesAt (sampleRate)), foldFrames (std::max (1, foldFramesToUse)),
      toFold (foldFrames), toFoldPeaks (foldFrames), weighting (numChannels, sampleRate), detector (sampleRate),
      windows ((size_t) numChannels, std::vector<float> ((size_t) TruePeakLimiter::taps - 1, 0.0f))
{
    for (auto* blocks : {&loudnessBlocks, &peakBlocks})
    {
        blocks->stepFrames = stepFrames;
        blocks->nextEdge = stepFrames / blocksPerStep;
    }
}

void FirstPassRecord::addLoudness (const juce::AudioBuffer<float>& audio, int frames)
{
    const auto* const* in = audio.getArrayOfReadPointers();
    for (int i = 0; i < frames;)
    {
        const int n = std::min ({frames - i, loudnessBlocks.framesToEdge(), toFold});
        energy += weighting.energyOf (in, i, n);
        i += n;
        if ((toFold -= n) == 0)
            toFold = foldFrames;
        if (loudnessBlocks.advance (n))
        {
            energies.push_back ((float) energy);
            energy = 0.0;
        }
    }
}

void FirstPassRecord::addPeaks (const juce::AudioBuffer<float>& audio, int frames)
{
    // A fold at a time, each channel in turn, as blocks of one fold were read: the bounds below follow
    // the loudest peak so far, so the order of the reads is part of the record.
    for (int from = 0; from < frames;)
    {
        const int n = std::min (frames - from, toFoldPeaks);
        addPeaksOf (audio, from, n);
        from += n;
        toFoldPeaks = toFoldPeaks == n ? foldFrames : toFoldPeaks - n;
    }
}

void FirstPassRecord::addPeaksOf (const juce::AudioBuffer<float>& audio, int offset, int frames)
{
    constexpr int taps = TruePeakLimiter::taps;
    framePeaks.assign ((size_t) frames, 0.0f);
    channelPeaks.resize ((size_t) frames);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& window = windows[(size_t) ch];
        window.resize ((size_t) (taps - 1 + frames));
        const float* in = audio.getReadPointer (ch, offset);
        std::copy (in, in + frames, window.begin() + (taps - 1));
        for (int start = 0; start < frames; start += stretch)
        {
            const int n = std::min (stretch, frames - start);
            const float* w = window.data() + start;
            const float loudest = vectormath::loudestOf (w, n + taps - 1);
            float* out = channelPeaks.data() + start;
            // Far under the loudest peak so far, a bound will do: only deep limiting would reach it.
            if (loudest * detector.reach * 4.0f < runningPeak)
                std::fill (out, out + n, loudest * detector.reach);
            else
                detector.peaks (w, n, out);
            vectormath::raise (framePeaks.data() + start, out, n);
            runningPeak = vectormath::largestOf (out, n, runningPeak);
        }
        std::copy (window.end() - (taps - 1), window.end(), window.begin());
    }
    addPeakFrames (frames);
}

void FirstPassRecord::addPeakFrames (int frames)
{
    // The detector reads taps / 2 frames ahead: its first readings are of the frames before the file.
    const int early = std::min (frames, peakDelay);
    peakDelay -= early;
    for (int i = early; i < frames;)
    {
        const int n = std::min (frames - i, peakBlocks.framesToEdge());
        peak = vectormath::largestOf (framePeaks.data() + i, n, peak);
        i += n;
        if (peakBlocks.advance (n))
        {
            peaks.push_back (peak);
            peak = 0.0f;
        }
    }
}

void FirstPassRecord::finish()
{
    juce::AudioBuffer<float> silence (channels, TruePeakLimiter::taps / 2);
    silence.clear();
    toFoldPeaks = foldFrames; // the silence after the file is a block of its own, as it always was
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

std::vector<float> FirstPassRecord::blocksOf (const std::vector<double>& steps) const { return gatingBlocksOf (steps, stepFrames); }

double FirstPassRecord::lufsAfter (double gainDb, double ceilingDbtp, bool limited) const
{
    const auto blocks = blocksOf (stepEnergies (gainDb, ceilingDbtp, limited));
    return gatedLufs ({&blocks});
}

double FirstPassRecord::programmeLufs (const std::vector<const std::vector<float>*>& files) { return gatedLufs (files); }

namespace
{
/** The gain whose limited loudness `lufsAt` is `targetLufs`, for a programme of loudness `plainLufs`
    whose loudest true peak is `truePeakDbtp`: the plain gain when it stays under the ceiling. */
template <typename PlainAt, typename LufsAt>
FirstPassRecord::Solution solveLimited (double plainLufs, double truePeakDbtp, double targetLufs, double ceilingDbtp, PlainAt&& plainAt,
                                        LufsAt&& lufsAt)
{
    if (!std::isfinite (plainLufs))
        return {};
    const double free = gainToReach (targetLufs, plainLufs, plainAt);
    const double limit = ceilingDbtp - TruePeakLimiter::marginDb - truePeakDbtp;
    if (free <= limit)
        return {free, true};
    // The limited loudness rises with the gain: a bracketed secant search (Illinois) finds the target.
    const auto miss = [&] (double gain) { return lufsAt (gain) - targetLufs; };
    double a = std::min (free, limit + FirstPassRecord::maxLimitingDb), fa = miss (a);
    double b = limit + FirstPassRecord::maxLimitingDb, fb = miss (b);
    if (fb <= 0.0 || a >= b)
        return {b, fb > -0.05};
    double c = a;
    for (int i = 0; i < 24; ++i)
    {
        c = b - fb * (b - a) / (fb - fa);
        const double fc = miss (c);
        if (std::abs (fc) < 0.002)
            break;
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
} // namespace

FirstPassRecord::Solution FirstPassRecord::gainFor (double targetLufs, double ceilingDbtp) const
{
    return solveLimited (
        integratedLufs(), truePeakDbtp(), targetLufs, ceilingDbtp, [&] (double gain) { return lufsAfter (gain, 0.0, false); },
        [&] (double gain) { return lufsAfter (gain, ceilingDbtp, true); });
}

FirstPassRecord::Solution FirstPassRecord::albumGainFor (const std::vector<const FirstPassRecord*>& records, double targetLufs,
                                                         double ceilingDbtp)
{
    const auto pooled = [&] (double gainDb, bool limited)
    {
        std::vector<std::vector<float>> blocks;
        for (const auto* record : records)
            blocks.push_back (record->blocksOf (record->stepEnergies (gainDb, ceilingDbtp, limited)));
        std::vector<const std::vector<float>*> files;
        for (const auto& b : blocks)
            files.push_back (&b);
        return gatedLufs (files);
    };
    double loudest = -INFINITY;
    for (const auto* record : records)
        loudest = std::max (loudest, record->truePeakDbtp());
    const double plain = pooled (0.0, false);
    if (!std::isfinite (plain))
        return {};
    const double free = gainToReach (targetLufs, plain, [&] (double gain) { return pooled (gain, false); });
    const double most = ceilingDbtp - TruePeakLimiter::marginDb - loudest + maxLimitingDb;
    if (free <= most - maxLimitingDb)
        return {free, true};
    // Each file's limiter takes only its own peaks: the album's loss is found file by file, pooled, and
    // made up by the one gain, a few times over. Not a bracketed search: as the loud files' limiters
    // hold them, the quiet files' blocks pass the relative gate, and the pooled loudness can fall.
    double gain = std::min (free, most), miss = pooled (gain, true) - targetLufs;
    for (int i = 0; i < albumRounds && std::abs (miss) >= 0.005; ++i)
    {
        const double next = std::min (gain - miss, most);
        if (next == gain)
            break;
        gain = next;
        miss = pooled (gain, true) - targetLufs;
    }
    return {gain, std::abs (miss) <= 0.05};
}

void FirstPassRecord::compact()
{
    for (auto* buffer : {&framePeaks, &channelPeaks})
    {
        buffer->clear();
        buffer->shrink_to_fit();
    }
    windows.clear();
    windows.shrink_to_fit();
    energies.shrink_to_fit();
    peaks.shrink_to_fit();
}
