#pragma once

#include "TruePeakLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** The stage after the processor in a render: a loudness target's one exact gain, then, when the
    ceiling would hold that gain back, the true-peak limiter. Without a target it passes audio as is. */
class GainAndLimit
{
public:
    GainAndLimit (int channels, double sampleRate, double gain, std::optional<double> limitToDbtp);

    /** Applies the stage to `frames` frames of `audio` in place; returns how many are output from
        the buffer's start (fewer only while the limiter's look-ahead fills). */
    int process (juce::AudioBuffer<float>& audio, int frames);

    /** After the last block: the frames the look-ahead still holds, written to the start of `audio`
        (room for its latency, at least a stream block); 0 without a limiter. */
    int flush (juce::AudioBuffer<float>& audio);

    bool limits() const noexcept { return limiter.has_value(); }
    /** Frames the output lags the input: the limiter's look-ahead, or none. */
    int latency() const noexcept { return limiter ? limiter->latency() : 0; }
    double largestReductionDb() const noexcept { return limiter ? limiter->largestReductionDb() : 0.0; }
    juce::int64 framesLimited() const noexcept { return limiter ? limiter->framesLimited() : 0; }

private:
    float gain;
    std::optional<TruePeakLimiter> limiter;
};
