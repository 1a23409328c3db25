#pragma once

#include "KWeighting.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** BS.1770's integrated loudness of the mean squares of 400 ms gating blocks, pooled over
    `files` as one programme: blocks under -70 LUFS gated out, then those 10 LU under the mean of
    the rest; -inf when no block passes. */
double gatedLufs (const std::vector<const std::vector<float>*>& files, double gainDb = 0.0);

/** The gain that brings `files`' blocks to `targetLufs` as a meter reads them after it. Not just
    the target less their loudness: a gain moves quiet blocks across the absolute gate, and so the
    relative gate too (a fade to silence at the end of a short file, made louder, reads a few tenths
    under the target when its gain is set from its loudness alone). `lufsAt` gives the loudness
    after a gain; a few corrections of the plain gain settle it to a thousandth of a LU. */
template <typename LufsAt>
double gainToReach (double targetLufs, double plainLufs, LufsAt&& lufsAt)
{
    double gain = targetLufs - plainLufs;
    for (int i = 0; i < 8; ++i)
    {
        const double miss = lufsAt (gain) - targetLufs;
        if (!(std::abs (miss) >= 0.001))
            break;
        gain -= miss;
    }
    return gain;
}

/** The 400 ms gating blocks of steps of 100 ms: each block the mean square of four steps in a row. */
std::vector<float> gatingBlocksOf (const std::vector<double>& stepEnergies, int stepFrames);

/** Frames in a 100 ms step at `sampleRate`, rounded to whole frames. */
int stepFramesAt (double sampleRate);

/** A stream's integrated loudness alone, without its range: the K-weighted energy of each 100 ms
    step, then the gating blocks. What an output's meter reads when no more than that is asked
    for, in a fraction of libebur128's time; agrees with it, and with ffmpeg, within 0.01 LU. */
class GatedLoudness
{
public:
    GatedLoudness (int numChannels, double sampleRate);

    void add (const juce::AudioBuffer<float>& audio, int frames);

    double integratedLufs() const;

private:
    KWeighting weighting;
    int stepFrames;
    int inStep = 0;
    double energy = 0.0;
    std::vector<double> steps;
};
