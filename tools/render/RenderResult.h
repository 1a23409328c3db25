#pragma once

#include "Loudness.h"
#include "Normalise.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

/** What one finished render measured, for the summary line and --report. */
struct RenderResult
{
    juce::String input; ///< as shown; "built-in demo" for the demo
    juce::String output;
    juce::String inputDescription;
    juce::String outputDescription;
    int channels = 0;
    double sampleRate = 0.0;
    double seconds = 0.0;                       ///< length of the audio
    double wallSeconds = 0.0;                   ///< the whole job: open, read, process, write, move into place
    double processorSeconds = 0.0;              ///< inside processBlock alone
    bool measured = false;                      ///< loudness measured on both sides (see measuresLoudness)
    bool lossy = false;                         ///< Ogg, Opus or MP3: the output figures are those before encoding
    bool outputMeasured = false;                ///< the output's figures read (with `measured`, or when the limiter ran)
    LoudnessFigures before, after;              ///< `after` as the file holds it: after dither and clipping, before encoding
    bool quantised = false;                     ///< a 16- or 24-bit output
    juce::int64 clippedSamples = 0;             ///< samples clipped at full scale (quantised outputs only)
    double floatPeakDbfs = -INFINITY;           ///< the output's peak before dither and clipping
    std::optional<Normalisation> normalisation; ///< with --target-lufs: the gain applied and why
    double firstPassLufs = -INFINITY;           ///< with --target-lufs: this file's output before the gain
    double firstPassTruePeak = -INFINITY;
    double limiterReductionDb = 0.0; ///< with the limiter: its largest reduction
    double limiterShare = 0.0;       ///< with the limiter: the share of the frames it acted on
};
