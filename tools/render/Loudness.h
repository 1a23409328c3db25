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
    the peaks from a TruePeakMeter beside it. Either half alone may be asked for, so that two
    meters on two threads share the work; the other half's figures then read as silence. */
class LoudnessMeter
{
public:
    enum class Reads
    {
        everything,
        loudness, ///< integrated loudness and range
        peaks     ///< true and sample peaks
    };

    LoudnessMeter (int numChannels, double sampleRate, Reads reads = Reads::everything);
    ~LoudnessMeter();

    void add (const juce::AudioBuffer<float>& audio, int numFrames);
    LoudnessFigures figures() const;

    /** The integrated loudness of the streams `meters` read, taken as one programme: their gating
        blocks pooled and gated together, as BS.1770 defines it; -inf when undefined. */
    static double programmeLufs (const std::vector<const LoudnessMeter*>& meters);

private:
    void addPeaks (const juce::AudioBuffer<float>& audio, int numFrames);

    struct State;
    std::unique_ptr<State> state;
    TruePeakMeter peaks;
    int channels;
    Reads reads;
    float peakReach; ///< no in-between point exceeds this times the largest sample it reads
    std::vector<float> interleaved;
};
