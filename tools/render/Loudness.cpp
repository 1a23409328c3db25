#include "Loudness.h"

#include "VectorMath.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
/** Frames judged together: a run of them too quiet to matter is passed over. */
constexpr int quietStretch = 512;
/** Frames fed on each side of a run passed over: all that an in-between point reaching out of it reads. */
constexpr int runEdge = TruePeakMeter::taps;

/** Whether x[0 .. n - 1] holds no NaN nor infinity (x - x is 0 for every other value). */
bool allFinite (const float* x, int n) noexcept
{
    using vectormath::Floats;
    Floats sum{};
    int i = 0;
    for (; i + vectormath::lanes <= n; i += vectormath::lanes)
    {
        const Floats v = vectormath::load (x + i);
        sum += v - v;
    }
    float rest = 0.0f;
    for (; i < n; ++i)
        rest += x[i] - x[i];
    for (int k = 0; k < vectormath::lanes; ++k)
        rest += sum[k];
    return rest == 0.0f;
}
} // namespace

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
    // No in-between point exceeds the largest sample its taps read times the sum of their magnitudes;
    // a thousandth more covers the rounding of the sum the meter makes.
    float reach = 1.0f;
    for (const auto& phase : peaks.interpolators())
    {
        float sum = 0.0f;
        for (const float tap : phase)
            sum += std::abs (tap);
        reach = std::max (reach, sum);
    }
    peakReach = reach * 1.001f;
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
        addPeaks (audio, numFrames);
    if (reads == Reads::peaks)
        return;
    interleaved.resize ((size_t) numFrames * (size_t) channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = audio.getReadPointer (ch);
        for (int i = 0; i < numFrames; ++i)
            interleaved[(size_t) i * (size_t) channels + (size_t) ch] = in[i];
    }
    ebur128_add_frames_float (state->meter.get(), interleaved.data(), (size_t) numFrames);
}

void LoudnessMeter::addPeaks (const juce::AudioBuffer<float>& audio, int numFrames)
{
    // A stretch whose every in-between point stays under the loudest sample so far can change neither
    // peak (the true peak is never under the sample peak). Of a run of such stretches only the edges
    // are fed: each point the meter then reads is either one of the stream's own or lies inside the
    // run, under the same bound, so both figures come out exactly as when fed everything.
    auto* const* data = const_cast<float* const*> (audio.getArrayOfReadPointers());
    const auto feed = [&] (int from, int to)
    {
        if (to > from)
        {
            const juce::AudioBuffer<float> part (data, channels, from, to - from);
            peaks.add (part, to - from);
        }
    };
    int fed = 0, quietFrom = -1;
    const auto endRun = [&] (int end)
    {
        if (quietFrom >= 0 && end - quietFrom > 2 * runEdge)
        {
            feed (fed, quietFrom + runEdge);
            fed = end - runEdge;
        }
        feed (fed, end);
        fed = end;
        quietFrom = -1;
    };
    for (int start = 0; start < numFrames; start += quietStretch)
    {
        const int n = std::min (quietStretch, numFrames - start);
        float loudest = 0.0f;
        bool finite = true;
        for (int ch = 0; ch < channels; ++ch)
        {
            loudest = std::max (loudest, vectormath::loudestOf (data[ch] + start, n));
            finite = finite && allFinite (data[ch] + start, n);
        }
        if (finite && loudest * peakReach < peaks.samplePeak())
        {
            if (quietFrom < 0)
                quietFrom = start;
            continue;
        }
        endRun (start);
        feed (start, start + n);
        fed = start + n;
    }
    endRun (numFrames);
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
