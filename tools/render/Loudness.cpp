/*
 * Turns planar audio blocks into loudness and peak figures by feeding a libebur128 meter and a
 * separate peak meter. Blocks go in through add(), which skips the half not asked for, and
 * figures() reads the running totals. programmeLufs() hands the states of several meters to the
 * library at once.
 */
#include "Loudness.h"

#include <ebur128.h>

#include <cmath>
#include <new>

struct LoudnessMeter::State
{
    struct Closer
    {
        // ebur128_destroy wants the address of the pointer and nulls it, so it is given the
        // deleter's own copy.
        void operator() (ebur128_state* s) const noexcept { ebur128_destroy (&s); }
    };
    std::unique_ptr<ebur128_state, Closer> meter;
};

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, Reads readsToUse)
    : state (std::make_unique<State>()), peaks (numChannels, sampleRate), channels (numChannels), reads (readsToUse)
{
    state->meter.reset (ebur128_init ((unsigned) numChannels, (unsigned long) std::lround (sampleRate),
                                      EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM));
    if (state->meter == nullptr)
        throw std::bad_alloc();
    // Histogram mode keeps the meter's memory fixed however long the file (its default keeps every block).
    // Its own true peak is left off: in double precision, one sample at a time, it cost four times the rest.
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const juce::AudioBuffer<float>& audio, int numFrames)
{
    if (reads != Reads::loudness)
        peaks.add (audio, numFrames);
    if (reads == Reads::peaks)
        return;
    // The buffer is a member so its storage is reused between blocks. Sample i of channel ch lands
    // at i * channels + ch: in stereo, frame 3 on the right goes to index 7.
    interleaved.resize ((size_t) numFrames * (size_t) channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = audio.getReadPointer (ch);
        for (int i = 0; i < numFrames; ++i)
            interleaved[(size_t) i * (size_t) channels + (size_t) ch] = in[i];
    }
    ebur128_add_frames_float (state->meter.get(), interleaved.data(), (size_t) numFrames);
}

LoudnessFigures LoudnessMeter::figures() const
{
    auto* meter = state->meter.get();
    LoudnessFigures result;
    double value = 0.0;
    // A failed or infinite reading leaves the default in place, so silence keeps -inf here and a
    // range of 0.
    if (ebur128_loudness_global (meter, &value) == EBUR128_SUCCESS && std::isfinite (value))
        result.integratedLufs = value;
    if (ebur128_loudness_range (meter, &value) == EBUR128_SUCCESS && std::isfinite (value))
        result.rangeLu = value;
    // The peaks are linear: 0.5 gives -6.02 dB, and 0 gives -inf through log10.
    result.truePeakDbtp = 20.0 * std::log10 ((double) peaks.truePeak());
    result.samplePeakDbfs = 20.0 * std::log10 ((double) peaks.samplePeak());
    return result;
}

double LoudnessMeter::programmeLufs (const std::vector<const LoudnessMeter*>& meters)
{
    std::vector<ebur128_state*> states;
    for (const auto* meter : meters)
        states.push_back (meter->state->meter.get());
    double value = -INFINITY;
    if (states.empty() || ebur128_loudness_global_multiple (states.data(), states.size(), &value) != EBUR128_SUCCESS ||
        !std::isfinite (value))
        return -INFINITY;
    return value;
}
