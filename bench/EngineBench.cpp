// Per-frame cost of the engine, side by side in one run: the literal reference, the kernel,
// and the processor through both entries. Ratios matter here, not absolute times.

#include "engine/CompressorEngine.h"
#include "engine/ReferenceEngine.h" // the literal reference, from the test tree

#include "CountedKnobs.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

/** Noise whose level moves between about -6 and -30 dBFS every 250 ms; silence; or a square wave
    held at -21 dBFS, a band edge, which the passes hand to the per-sample path. */
enum class Signal
{
    moving,
    silence,
    edge
};

std::vector<double> testSignal (int frames, Signal signal, unsigned seed)
{
    std::vector<double> v ((size_t) frames);
    std::uint32_t state = seed;
    const double edge = std::pow (10.0, -21.0 / 20.0);
    for (int i = 0; i < frames; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double level = ((i / 12000) % 2 == 0) ? 0.5 : 0.03;
        v[(size_t) i] = signal == Signal::moving ? level * ((double) (state >> 8) / 8388608.0 - 1.0)
                        : signal == Signal::edge ? (i % 48 < 24 ? edge : -edge)
                                                 : 0.0;
    }
    return v;
}

constexpr int signalFrames = 48000;

void reportPerFrame (benchmark::State& st, int block)
{
    st.counters["ns/frame"] =
        benchmark::Counter ((double) st.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Holds the kernel to passes of at most `lanes` frames per step (0: the processor's widest)
    while it lives. */
class KernelWidth
{
public:
    explicit KernelWidth (int lanes)
    {
#if VANTOREL_HAS_AVX2_PATH
        if (lanes == 0)
            return;
        vantorel::fastmath::avx512::available = saved.second && lanes >= 8;
        vantorel::fastmath::avx2::available = saved.first && lanes >= 4;
#else
        (void) lanes;
#endif
    }

    ~KernelWidth()
    {
#if VANTOREL_HAS_AVX2_PATH
        vantorel::fastmath::avx2::available = saved.first;
        vantorel::fastmath::avx512::available = saved.second;
#endif
    }

    KernelWidth (const KernelWidth&) = delete;
    KernelWidth& operator= (const KernelWidth&) = delete;

private:
#if VANTOREL_HAS_AVX2_PATH
    const std::pair<bool, bool> saved{vantorel::fastmath::avx2::available, vantorel::fastmath::avx512::available};
#endif
};

/** The bare per-sample engine: the literal reference or the production kernel, on its widest
    passes or held to narrower ones. Each block is copied from the source first (the engine
    works in place), so every iteration sees the same signal; the copy costs the same for every
    contender. */
template <bool literal, bool stereo, Signal signal, int lanes = 0>
void engine (benchmark::State& st)
{
    const KernelWidth width (lanes);
    const int block = (int) st.range (0);
    const auto l = testSignal (signalFrames, signal, 1), r = testSignal (signalFrames, signal, 2);
    std::vector<double> workL ((size_t) block), workR ((size_t) block);
    vantorel::CompressorState cs;
    const vantorel::KnobValues knobs;
    const auto readKnobs = [&] (vantorel::KnobValues& k) { k = knobs; };
    const std::atomic<std::uint32_t> changes{0};
    CountedKnobs source{knobs, changes};
    vantorel::KnobValues current;
    int pos = 0;
    for (auto _ : st)
    {
        if (pos + block > signalFrames)
            pos = 0;
        std::copy (l.begin() + pos, l.begin() + pos + block, workL.begin());
        std::copy (r.begin() + pos, r.begin() + pos + block, workR.begin());
        auto* right = stereo ? workR.data() : nullptr;
        if constexpr (literal)
            reference::processBlock (cs, readKnobs, rate, workL.data(), right, block);
        else
            vantorel::processFramesFrom (cs, source, current, rate, workL.data(), right, block);
        benchmark::DoNotOptimize (workL.data());
        pos += block;
    }
    reportPerFrame (st, block);
}

template <typename Sample, bool stereo, Signal signal>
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

    juce::AudioBuffer<Sample> source (channels, signalFrames), work (channels, block);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto samples = testSignal (signalFrames, signal, (unsigned) ch + 1);
        for (int i = 0; i < signalFrames; ++i)
            source.setSample (ch, i, (Sample) samples[(size_t) i]);
    }
    juce::MidiBuffer midi;
    int pos = 0;
    for (auto _ : st)
    {
        if (pos + block > signalFrames)
            pos = 0;
        for (int ch = 0; ch < channels; ++ch)
            work.copyFrom (ch, 0, source, ch, pos, block);
        p.processBlock (work, midi);
        pos += block;
    }
    reportPerFrame (st, block);
}
} // namespace

// Every contender on every layout and signal, in one run; blocks of 32, 512 and 4096 frames.
#define VANTOREL_BENCH(fn, name) BENCHMARK (fn)->Name (name)->Arg (32)->Arg (512)->Arg (4096)->MinTime (0.3)
#define VANTOREL_BENCH_ENGINES(layout, isStereo, name, kind)                                                                               \
    VANTOREL_BENCH ((engine<true, isStereo, kind>), "reference/" layout "/" name);                                                         \
    VANTOREL_BENCH ((engine<false, isStereo, kind>), "kernel/" layout "/" name);                                                           \
    VANTOREL_BENCH ((engine<false, isStereo, kind, 4>), "kernel-4-lanes/" layout "/" name);                                                \
    VANTOREL_BENCH ((engine<false, isStereo, kind, 2>), "kernel-2-lanes/" layout "/" name)
#define VANTOREL_BENCH_ALL(layout, isStereo, name, kind)                                                                                   \
    VANTOREL_BENCH_ENGINES (layout, isStereo, name, kind);                                                                                 \
    VANTOREL_BENCH ((processor<float, isStereo, kind>), "processor-float/" layout "/" name);                                               \
    VANTOREL_BENCH ((processor<double, isStereo, kind>), "processor-double/" layout "/" name)

VANTOREL_BENCH_ALL ("stereo", true, "moving", Signal::moving);
VANTOREL_BENCH_ALL ("stereo", true, "silence", Signal::silence);
VANTOREL_BENCH_ALL ("mono", false, "moving", Signal::moving);
VANTOREL_BENCH_ALL ("mono", false, "silence", Signal::silence);
// A level held at a band edge: every run is processed again on the per-sample path.
VANTOREL_BENCH_ENGINES ("stereo", true, "edge", Signal::edge);

namespace
{
/** The core's clock in GHz while this process runs, from a chain of dependent integer additions
    (one cycle each on every x86-64 core) timed in CPU time like the benchmarks: the best of
    several short trials. 0 where it cannot be measured. */
double coreGhz()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    double best = 0.0;
    for (int trial = 0; trial < 5; ++trial)
    {
        constexpr long additions = 100'000'000;
        unsigned long x = 0;
        const auto start = std::clock();
        for (long i = 0; i < additions; i += 8)
            asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                         "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                         : "+r"(x));
        const double seconds = (double) (std::clock() - start) / CLOCKS_PER_SEC;
        if (seconds > 0.0)
            best = std::max (best, 1e-9 * (double) additions / seconds);
    }
    return best;
#else
    return 0.0;
#endif
}

/** The usual console output, then each production variant's ns/frame over the reference's, and
    the cycles per frame that the measured clock makes of it. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find ("ns/frame");
            // A single run, or the median of repetitions (--benchmark_repetitions), whichever is given.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (counter != run.counters.end() && (run.run_type == Run::RT_Iteration || median))
            {
                auto name = run.benchmark_name();
                name = name.substr (0, name.find ("/min_time"));
                perFrame[name] = counter->second.value * 1e9; // the counter holds seconds per frame here
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Measured after the runs as well as before: the clock of a shared machine moves.
        const double ghz = std::max (ghzBefore, coreGhz());
        if (ghz > 0.0)
            std::printf ("\ncore clock estimated from a chain of dependent additions: %.2f GHz\n", ghz);
        int widest = 2;
#if VANTOREL_HAS_AVX2_PATH
        widest = vantorel::fastmath::avx512::available ? 8 : vantorel::fastmath::avx2::available ? 4 : 2;
#endif
        std::printf ("\"kernel\" takes the widest passes this processor runs: %d frames per step\n", widest);
        std::printf ("\n%-40s %12s %12s %10s %12s\n", "production variant", "ns/frame", "reference", "ratio", "cycles/frame");
        for (const auto& [name, ns] : perFrame)
        {
            if (name.rfind ("reference/", 0) == 0)
                continue;
            const auto reference = perFrame.find ("reference" + name.substr (name.find ('/')));
            if (reference != perFrame.end())
                std::printf ("%-40s %12.2f %12.2f %10.3f %12.1f\n", name.c_str(), ns, reference->second, ns / reference->second, ns * ghz);
        }
    }

    double ghzBefore = 0.0;

private:
    std::map<std::string, double> perFrame;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    reporter.ghzBefore = coreGhz();
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
