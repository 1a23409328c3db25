/*
 * Sums K-weighted energy into 100 ms steps, turns those into overlapping 400 ms mean squares, and
 * gates them into one loudness figure. Steps cut across add() calls, so block lengths do not move
 * their edges, and the free functions also serve callers that hold steps or blocks of their own.
 */
#include "GatedLoudness.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double absoluteGateLufs = -70.0, relativeGateLu = -10.0;

double lufsOf (double meanSquare) { return -0.691 + 10.0 * std::log10 (meanSquare); }
double meanSquareOf (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); }
} // namespace

double gatedLufs (const std::vector<const std::vector<float>*>& files, double gainDb)
{
    // The gates applied after the gain: the blocks scaled by it are compared with unscaled thresholds.
    const double absolute = meanSquareOf (absoluteGateLufs - gainDb);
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
    // A ratio to the mean needs no gain correction, since a gain moves both sides alike.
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
    return count == 0 ? -INFINITY : lufsOf (sum / (double) count) + gainDb;
}

std::vector<float> gatingBlocksOf (const std::vector<double>& steps, int stepFrames)
{
    std::vector<float> blocks;
    // Each block starts one step after the last, so 10 steps give 7 blocks and fewer than 4 give
    // none, which reads as -inf.
    for (size_t s = 3; s < steps.size(); ++s)
        blocks.push_back ((float) ((steps[s - 3] + steps[s - 2] + steps[s - 1] + steps[s]) / (4.0 * stepFrames)));
    return blocks;
}

// Halves round up: 11025 Hz gives 1103.
int stepFramesAt (double sampleRate) { return (int) ((std::lround (sampleRate) + 5) / 10); }

GatedLoudness::GatedLoudness (int numChannels, double sampleRate)
    : weighting (numChannels, sampleRate), stepFrames (stepFramesAt (sampleRate))
{
}

void GatedLoudness::add (const juce::AudioBuffer<float>& audio, int frames)
{
    const auto* const* channels = audio.getArrayOfReadPointers();
    for (int i = 0; i < frames;)
    {
        // Stopping at the step's edge keeps inStep below stepFrames between rounds, so n is at
        // least 1.
        const int n = std::min (frames - i, stepFrames - inStep);
        energy += weighting.energyOf (channels, i, n);
        i += n;
        inStep += n;
        if (inStep == stepFrames)
        {
            steps.push_back (energy);
            energy = 0.0;
            inStep = 0;
        }
    }
}

double GatedLoudness::integratedLufs() const
{
    // An unfinished last step is left out.
    const auto blocks = gatingBlocksOf (steps, stepFrames);
    return gatedLufs ({&blocks});
}
