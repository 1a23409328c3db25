#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>

struct LoudnessMeter::State
{
    struct Closer
    {
        void operator() (ebur128_state* s) const noexcept { ebur128_destroy (&s); }
    };
    std::unique_ptr<ebur128_state, Closer> meter;
};

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate) : state (std::make_unique<State>()), channels (numChannels)
{
    state->meter.reset (
        ebur128_init ((unsigned) numChannels, (unsigned long) std::lround (sampleRate),
                      EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_HISTOGRAM));
    if (state->meter == nullptr)
        throw std::bad_alloc();
    // Histogram mode keeps the meter's memory fixed however long the file (its default keeps every block).
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const juce::AudioBuffer<float>& audio, int numFrames)
{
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
    if (ebur128_loudness_global (meter, &value) == EBUR128_SUCCESS && std::isfinite (value))
        result.integratedLufs = value;
    if (ebur128_loudness_range (meter, &value) == EBUR128_SUCCESS && std::isfinite (value))
        result.rangeLu = value;
    double truePeak = 0.0, samplePeak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        if (ebur128_true_peak (meter, (unsigned) ch, &value) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, value);
        if (ebur128_sample_peak (meter, (unsigned) ch, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);
    }
    result.truePeakDbtp = 20.0 * std::log10 (truePeak);
    result.samplePeakDbfs = 20.0 * std::log10 (samplePeak);
    return result;
}
