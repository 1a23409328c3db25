#pragma once

#include "TruePeak.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

/** What a loudness meter read over a whole file; silence reads -inf. */
struct LoudnessFigures
{
    double integratedLufs = -INFINITY; ///< EBU R 128 programme loudness
    double rangeLu = 0.0;              ///< loudness range
    double truePeakDbtp = -INFINITY;   ///< inter-sample peak, loudest channel
    double samplePeakDbfs = -INFINITY; ///< largest sample, loudest channel
};

/** An EBU R 128 meter fed a block at a time, mono or stereo: loudness and range from libebur128,
    the peaks from a TruePeakMeter beside it. */
class LoudnessMeter
{
public:
    LoudnessMeter (int numChannels, double sampleRate);
    ~LoudnessMeter();

    void add (const juce::AudioBuffer<float>& audio, int numFrames);
    LoudnessFigures figures() const;

private:
    struct State;
    std::unique_ptr<State> state;
    TruePeakMeter peaks;
    int channels;
    std::vector<float> interleaved;
};
