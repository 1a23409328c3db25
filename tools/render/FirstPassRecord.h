#pragma once

#include "KWeighting.h"
#include "TruePeakLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

/** What the first pass of a loudness target keeps of the processor's output: per millisecond, its
    K-weighted energy (BS.1770) and the largest wave value between its samples. From these alone it
    tells the integrated loudness the file would have after any gain followed by the true-peak
    limiter, so that the second pass reaches the target in one go. 8 bytes a millisecond: 29 MB for
    an hour. The two halves (loudness, peaks) may be fed on two threads. */
class FirstPassRecord
{
public:
    /** The K-weighted sums are folded, and the peaks' stretches cut, every `foldFrames` frames of
        the stream as well as at each millisecond, so the record never depends on the lengths of the
        blocks it is fed in. */
    FirstPassRecord (int numChannels, double sampleRate, int foldFrames = defaultFoldFrames);

    static constexpr int defaultFoldFrames = 16384;

    void addLoudness (const juce::AudioBuffer<float>& audio, int frames);
    void addPeaks (const juce::AudioBuffer<float>& audio, int frames);
    /** After the last block: reads the peaks of the last frames, as if silence followed. */
    void finish();

    double integratedLufs() const { return lufsAfter (0.0, 0.0, false); }
    double truePeakDbtp() const;

    /** The integrated loudness after a gain of `gainDb` and, with `limited`, the limiter at
        `ceilingDbtp`, as modelled a millisecond at a time. */
    double lufsAfter (double gainDb, double ceilingDbtp, bool limited) const;

    /** The gain that brings the file to `targetLufs` through the limiter at `ceilingDbtp`, and
        whether it does (false: as close as `maxLimitingDb` of limiting gets; or silence). */
    struct Solution
    {
        double gainDb = 0.0;
        bool reached = false;
    };
    Solution gainFor (double targetLufs, double ceilingDbtp) const;

    /** The one gain that brings `records`, taken as one programme (an album), to `targetLufs`
        with each file's own limiter at `ceilingDbtp` after it, as gainFor() does for one file. */
    static Solution albumGainFor (const std::vector<const FirstPassRecord*>& records, double targetLufs, double ceilingDbtp);

    /** Keeps only what tells the limiter's effect (8 bytes a millisecond), once the pass is done. */
    void compact();

    /** The mean squares of the file's 400 ms gating blocks: all an album's loudness needs of it. */
    std::vector<float> gatingBlocks() const { return blocksOf (stepEnergies (0.0, 0.0, false)); }

    /** The gating blocks after a gain of `gainDb` and the limiter at `ceilingDbtp`, as modelled. */
    std::vector<float> gatingBlocksAfter (double gainDb, double ceilingDbtp) const
    {
        return blocksOf (stepEnergies (gainDb, ceilingDbtp, true));
    }

    /** The integrated loudness of `files`' gating blocks taken as one programme; -inf when undefined. */
    static double programmeLufs (const std::vector<const std::vector<float>*>& files);

    /** How many times an album's gain is corrected for what its files' limiters take. */
    static constexpr int albumRounds = 8;

    /** The most limiting a target asks for before it counts as not reached. */
    static constexpr double maxLimitingDb = 20.0;

private:
    /** Where the blocks of a 100 ms step begin: 100 to a step, as even as whole frames allow. */
    struct Blocks
    {
        int stepFrames = 0, block = 0, frameInStep = 0, nextEdge = 0;
        int framesToEdge() const noexcept { return std::max (1, nextEdge - frameInStep); }
        bool advance (int frames = 1) noexcept; ///< `frames` on, at most framesToEdge(); true when it closed a block
    };

    std::vector<double> stepEnergies (double gainDb, double ceilingDbtp, bool limited) const;
    std::vector<float> blocksOf (const std::vector<double>& steps) const;
    void addPeaksOf (const juce::AudioBuffer<float>& audio, int offset, int frames);
    void addPeakFrames (int frames);

    int channels;
    double rate;
    int stepFrames;
    int foldFrames, toFold, toFoldPeaks;
    KWeighting weighting;
    Blocks loudnessBlocks, peakBlocks;
    double energy = 0.0;
    float peak = 0.0f, runningPeak = 0.0f;
    int peakDelay = TruePeakLimiter::taps / 2;
    std::vector<float> energies, peaks;
    TruePeakLimiter::Detector detector;
    std::vector<std::vector<float>> windows;
    std::vector<float> framePeaks, channelPeaks;
};
