// Per-frame cost of the engine, side by side in one run: the literal reference, the kernel,
// and the processor through both entries. Ratios matter here, not absolute times.

#include "PluginProcessor.h"
#include "engine/CompressorEngine.h"
#include "engine/ReferenceEngine.h" // the literal reference, from the test tree

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

/** Noise whose level moves between about -6 and -30 dBFS every 250 ms, or silence. */
std::vector<double> testSignal (int frames, bool silent, unsigned seed)
{
    std::vector<double> v ((size_t) frames);
    std::uint32_t state = seed;
    for (int i = 0; i < frames; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double level = ((i / 12000) % 2 == 0) ? 0.5 : 0.03;
        v[(size_t) i] = silent ? 0.0 : level * ((double) (state >> 8) / 8388608.0 - 1.0);
    }
    return v;
}

constexpr int signalFrames = 48000;

void reportPerFrame (benchmark::State& st, int block)
{
    st.counters["ns/frame"] =
        benchmark::Counter ((double) st.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The bare per-sample engine: the literal reference or the production kernel. */
template <bool literal, bool stereo, bool silent>
void engine (benchmark::State& st)
{
    const int block = (int) st.range (0);
    auto l = testSignal (signalFrames, silent, 1), r = testSignal (signalFrames, silent, 2);
    vantorel::CompressorState cs;
    const vantorel::KnobValues knobs;
    const auto readKnobs = [&] (vantorel::KnobValues& k) { k = knobs; };
    int pos = 0;
    for (auto _ : st)
    {
        if (pos + block > signalFrames)
            pos = 0;
        auto* right = stereo ? r.data() + pos : nullptr;
        if constexpr (literal)
            reference::processBlock (cs, readKnobs, rate, l.data() + pos, right, block);
        else
            vantorel::processFrames (cs, readKnobs, rate, l.data() + pos, right, block);
        pos += block;
    }
    reportPerFrame (st, block);
}

template <typename Sample, bool stereo, bool silent>
void processor (benchmark::State& st)
{
    const int block = (int) st.range (0);
    const int channels = stereo ? 2 : 1;
    VantorelAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
    layout.outputBuses.add (layout.inputBuses[0]);
    p.setBusesLayout (layout);
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);

    juce::AudioBuffer<Sample> audio (channels, signalFrames);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto source = testSignal (signalFrames, silent, (unsigned) ch + 1);
        for (int i = 0; i < signalFrames; ++i)
            audio.setSample (ch, i, (Sample) source[(size_t) i]);
    }
    juce::MidiBuffer midi;
    int pos = 0;
    for (auto _ : st)
    {
        if (pos + block > signalFrames)
            pos = 0;
        juce::AudioBuffer<Sample> view (audio.getArrayOfWritePointers(), channels, pos, block);
        p.processBlock (view, midi);
        pos += block;
    }
    reportPerFrame (st, block);
}
} // namespace

#define VANTOREL_BENCH(fn) BENCHMARK (fn)->Arg (32)->Arg (512)->Arg (4096)

VANTOREL_BENCH ((engine<true, true, false>) )->Name ("reference/stereo/moving");
VANTOREL_BENCH ((engine<false, true, false>) )->Name ("kernel/stereo/moving");
VANTOREL_BENCH ((processor<float, true, false>) )->Name ("processor-float/stereo/moving");
VANTOREL_BENCH ((processor<double, true, false>) )->Name ("processor-double/stereo/moving");
VANTOREL_BENCH ((engine<true, false, false>) )->Name ("reference/mono/moving");
VANTOREL_BENCH ((engine<false, false, false>) )->Name ("kernel/mono/moving");
VANTOREL_BENCH ((processor<float, false, false>) )->Name ("processor-float/mono/moving");
VANTOREL_BENCH ((engine<true, true, true>) )->Name ("reference/stereo/silence");
VANTOREL_BENCH ((engine<false, true, true>) )->Name ("kernel/stereo/silence");
VANTOREL_BENCH ((processor<float, true, true>) )->Name ("processor-float/stereo/silence");

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
