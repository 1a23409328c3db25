#pragma once

#include "LimiterEnvelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** A look-ahead limiter that keeps the true peak of a stream at or under a ceiling: it reads the
    wave between samples (4 times oversampled below 96 kHz, twice below 192 kHz) with a longer
    interpolator than the meter's, so that meters with long interpolators read no overs either,
    and brings the gain down before each peak arrives. Both channels share one gain, so the image
    stays where it was. A gain that moves between samples reshapes the wave between them, so a
    deep, fast reduction can leave a small over of its own: a second stage, reading the first's
    output, takes those down, and moves so little that it leaves none. Offline only: its output is its input latency() frames later, which
    process() and flush() take back, so what comes out lines up with what went in. */
class TruePeakLimiter
{
public:
    TruePeakLimiter (int numChannels, double sampleRate, double ceilingDbtp);

    /** Limits `frames` frames of `audio` in place and returns how many of them are output, from
        the start of the buffer: fewer than given only while the look-ahead fills. */
    int process (juce::AudioBuffer<float>& audio, int frames);
    int process (juce::AudioBuffer<float>& audio, int offset, int frames);

    /** After the last block: writes the held-back frames (latency() of them, or fewer when fewer
        went in) to the start of `audio`, which has room for latency() frames, and returns how many. */
    int flush (juce::AudioBuffer<float>& audio);

    int latency() const noexcept { return first.latency() + second.latency(); }

    /** The largest reduction so far in dB, the two stages' together (0 when it never acted), and
        the frames the first stage acted on. */
    double largestReductionDb() const noexcept { return first.largestReductionDb() + second.largestReductionDb(); }
    juce::int64 framesLimited() const noexcept { return first.framesLimited(); }

    static constexpr int taps = 32; ///< of each in-between phase
    /** How far under the ceiling it holds the peaks it reads: on full-band noise limited by 7 dB
        and more, 4 times oversampling meters read up to 0.2 dB above our reading; dither adds less. */
    static constexpr double marginDb = 0.25;

    /** The envelope's timing at `sampleRate`, in frames; a first pass models the limiter with it. */
    struct Timing
    {
        int ramp, guard;
        double releasePerFrame;
    };
    static Timing timingFor (double sampleRate);

    /** The largest wave value between frame i and i + 1 over the channels, for frames
        0..frames - 1 of `window`, which holds taps - 1 frames before them and taps / 2 after.
        The phases mirror each other in pairs about the centre (1 and 3 of 4; 2 of 4 and 1 of 2
        mirror themselves), so each reads the sums and differences of the sample pairs that
        face each other: half the products, eight frames at a time in vectors. Every frame,
        also those of a short tail, takes the same operations, so a block's length never
        changes a reading (PeakDetector.cpp). */
    struct Detector
    {
        explicit Detector (double sampleRate);
        void peaks (const float* window, int frames, float* out) const;
        int factor;
        std::vector<std::vector<float>> phases; ///< each phase's taps as they meet window[j + k]
        float reach;                            ///< no phase's output exceeds this times the largest input it reads
        static constexpr int half = taps / 2;
        /** Per pair of facing samples k, 31 - k: the self-mirrored phase's tap, and the even and
            odd halves of the first phase of a mirrored pair. */
        std::array<float, half> middle{}, even{}, odd{};
    };

private:
    /** One look-ahead stage: detector, envelope and the delay that lines the two up. */
    class Stage
    {
    public:
        Stage (int numChannels, double sampleRate, float threshold);
        int process (juce::AudioBuffer<float>& audio, int offset, int frames);
        int flush (juce::AudioBuffer<float>& audio, int offset);
        int latency() const noexcept { return detectorDelay + envelope.latency(); }
        double largestReductionDb() const noexcept;
        juce::int64 framesLimited() const noexcept { return limited; }

    private:
        int channels;
        float threshold;
        Detector detector;
        int detectorDelay = taps / 2;
        LimiterEnvelope envelope;
        std::vector<std::vector<float>> windows; ///< per channel: history, then the block at hand
        std::vector<std::vector<float>> delay;   ///< per channel: the frames waiting for their gain
        std::vector<float> framePeaks, channelPeaks;
        juce::int64 pending; ///< output frames still to drop at the start
        juce::int64 limited = 0;
        float smallestGain = 1.0f;
    };

    Stage first, second;
};
