// The kernel driven sample by sample, without a host.

#include "ReferenceEngine.h"
#include "engine/CompressorEngine.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

using vantorel::CompressorState;
using vantorel::KnobValues;

namespace
{
constexpr double rate = 48000.0;

// The sign is dropped, so polarity does not show, and an input of 0 gives minus infinity.
double toDb (double v) { return 20.0 * std::log10 (std::abs (v)); }

// Holds one engine state across calls, so a second call to constant() continues from where the
// first one settled.
struct SteadyRun
{
    CompressorState state;
    KnobValues knobs;
    // Starts at -1, which no expected count uses, so a run that never happened cannot pass for one
    // with 0 active pins.
    int activePins = -1;
    double left = 0.0, right = 0.0;

    /** Feeds a constant value on both channels for `seconds` and keeps the last output. */
    void constant (double value, double seconds = 2.0)
    {
        // The default 2 s is 96000 frames, over six times the longest release of 315 ms in the
        // reference algorithm. The count must be at least 1, as back() needs a non-empty vector.
        const int n = (int) (seconds * rate);
        std::vector<double> l ((size_t) n, value), r ((size_t) n, value);
        // The kernel overwrites the buffers with its output and asks the callback for the knobs;
        // what it returns is the active pin after the last frame.
        activePins = vantorel::processFrames (
            state, [this] (KnobValues& k) { k = knobs; }, rate, l.data(), r.data(), n);
        left = l.back();
        right = r.back();
    }
};

// One row of expected settled values. The output level includes the pin gain, the gain reduction
// and the output knob's 5.2 dB, so the dB columns can be checked against each other.
struct SteadyCase
{
    const char* name;
    double input;
    float pin10;
    double pinGainDb;
    double reductionDb;
    double outputDb;
    int activePins;
};

class SteadyState : public testing::TestWithParam<SteadyCase>
{
};
} // namespace

// Settled responses to constant levels, at the default settings unless pin 10 says otherwise.
TEST_P (SteadyState, SettlesAtTheDesignedLevels)
{
    const auto& c = GetParam();
    SteadyRun run;
    // Pin 10 sits at index 9, since the array counts from 0.
    run.knobs.pins[9] = c.pin10;
    run.constant (c.input);

    // The table is rounded to three decimals, so the tolerances are a little wider than that
    // rounding.
    EXPECT_NEAR (run.state.pinGainDb, c.pinGainDb, 0.0015);
    EXPECT_NEAR (run.state.detectors[0].smoothDb, c.reductionDb, 0.0015);
    EXPECT_NEAR (toDb (run.left), c.outputDb, 0.002);
    EXPECT_EQ (run.left, run.right) << "linked stereo gives both channels one gain";
    EXPECT_EQ (run.activePins, c.activePins);
}

INSTANTIATE_TEST_SUITE_P (Engine, SteadyState,
                          testing::Values (SteadyCase{"minus20dB_band5", 0.1, 0.889f, -0.012, 0.0, -14.812, 5},
                                           SteadyCase{"minus12dB_knee", 0.25, 0.889f, 0.009, 0.105, -6.938, 7},
                                           SteadyCase{"minus6dB_band9", 0.5, 0.889f, 0.003, 0.115, -0.933, 9},
                                           SteadyCase{"minus3dB_band10", 0.7, 0.889f, -2.997, 0.081, -0.976, 10},
                                           SteadyCase{"top_band", 0.8, 0.889f, 0.0, 4.018, -0.756, 10},
                                           SteadyCase{"full_scale", 1.0, 0.889f, 0.0, 5.937, -0.737, 10},
                                           SteadyCase{"band1_output_gain_only", 0.002, 0.889f, 0.0, 0.0, -48.78, 1},
                                           SteadyCase{"pin10_high_lifts_threshold", 0.8, 1.0f, 0.0, 0.0, toDb (0.8) + 5.2, 10}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// With no signal the level after the pin stage is minus infinity, which the gain computer replaces
// by 0 dB. That equals the threshold of 0 and so lands in the middle of the knee.
TEST (Engine, SilenceStaysSilentWithTheKneeResidueAndNoActivePin)
{
    SteadyRun run;
    run.constant (0.0);
    EXPECT_EQ (run.left, 0.0);
    EXPECT_EQ (run.right, 0.0);
    EXPECT_TRUE (std::isinf (run.state.levelDb) && run.state.levelDb < 0.0);
    // About 0.125 dB: the knee's reduction at zero distance from the threshold. It cannot be
    // heard, as it scales samples that are 0.
    EXPECT_NEAR (run.state.detectors[0].smoothDb, 0.99 * 0.505 * 0.505 / 2.02, 1e-9);
    EXPECT_EQ (run.activePins, 0);
}

TEST (Engine, MonoEqualsStereoWithEqualChannels)
{
    std::mt19937 rng (7);
    std::normal_distribution<double> noise (0.0, 0.2);
    std::vector<double> mono (20000), left (20000), right (20000);
    // The signal becomes ten times louder halfway, so the comparison covers a jump in level as
    // well as steady noise.
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = left[i] = right[i] = noise (rng) * (i < 10000 ? 0.1 : 1.0);

    CompressorState monoState, stereoState;
    const auto knobs = [] (KnobValues&) {};
    // A null right channel selects mono, where the left sample also stands in for the right one in
    // the level detector.
    const int monoPins = vantorel::processFrames (monoState, knobs, rate, mono.data(), nullptr, (int) mono.size());
    const int stereoPins = vantorel::processFrames (stereoState, knobs, rate, left.data(), right.data(), (int) left.size());

    EXPECT_EQ (mono, left);
    EXPECT_EQ (left, right);
    EXPECT_EQ (monoPins, stereoPins);
    EXPECT_EQ (monoState.detectors[1].peakDb, 0.0) << "mono clears the second detector";
}

TEST (Engine, ParameterChangeActsAtTheNextSample)
{
    // Output gain steps from 0.63 to 1.0 at frame 1000: frame 999 is unaffected, 1000 is +14.8 dB louder.
    std::vector<double> l (2000, 0.1), r (2000, 0.1), l2 (2000, 0.1), r2 (2000, 0.1);
    CompressorState a, b;
    // Counts callback calls, so the step falls on frame 1000 only if the kernel asks for the knobs
    // once per frame, in order.
    int frame = 0;
    vantorel::processFrames (
        a, [&frame] (KnobValues& k) { k.output = frame++ < 1000 ? 0.63f : 1.0f; }, rate, l.data(), r.data(), 2000);
    vantorel::processFrames (
        b, [] (KnobValues&) {}, rate, l2.data(), r2.data(), 2000);

    EXPECT_EQ (l[999], l2[999]);
    // The runs differ in output gain alone, and that gain is not smoothed, so the whole difference
    // of 40 * (1.0 - 0.63) = 14.8 dB appears in a single frame.
    EXPECT_NEAR (toDb (l[1000]) - toDb (l2[1000]), vantorel::gainDbFromValue (1.0f) - vantorel::gainDbFromValue (0.63f), 1e-9);
}

// The reference replaces a non-finite scaled sample by 0 before it reaches the detectors. The bad
// frame still disturbs the levels a little, so the outputs are required to agree again only after
// the state has had time to converge.
TEST (Engine, NonFiniteInputNeitherPoisonsTheStateNorOutlivesASecond)
{
    const double bad[] = {INFINITY, -INFINITY, NAN};
    for (const double badValue : bad)
    {
        std::mt19937 rng (3);
        std::uniform_real_distribution<double> dist (-0.5, 0.5);
        std::vector<double> clean (96000), dirtyL, dirtyR;
        for (auto& v : clean)
            v = dist (rng);
        dirtyL = clean;
        dirtyR = clean;
        // The two channels go bad on neighbouring frames, so each is tested while the other one
        // still carries a normal sample.
        dirtyL[1000] = badValue;
        dirtyR[1001] = badValue;
        // The copies are made before any run because processing overwrites its input.
        auto cleanR = clean;

        CompressorState cleanState, dirtyState;
        vantorel::processFrames (
            cleanState, [] (KnobValues&) {}, rate, clean.data(), cleanR.data(), 96000);
        vantorel::processFrames (
            dirtyState, [] (KnobValues&) {}, rate, dirtyL.data(), dirtyR.data(), 96000);

        for (size_t i = 0; i < dirtyL.size(); ++i)
            ASSERT_TRUE (std::isfinite (dirtyL[i]) && std::isfinite (dirtyR[i])) << "frame " << i << " after " << badValue;
        EXPECT_TRUE (std::isfinite (dirtyState.pinGainDb));
        // Frame 49000 is 48000 frames, one second at this rate, after the first bad sample.
        for (size_t i = 49000; i < dirtyL.size(); ++i)
            ASSERT_NEAR (dirtyL[i], clean[i], 1e-9) << "frame " << i << " after " << badValue;
    }
}

// A rate of 0 makes the exponent in exp(-1000 / (ms * rate)) minus infinity and the coefficient 0,
// so the previous state has no weight and each value jumps straight to its target.
TEST (Engine, ZeroSampleRateFollowsEveryTargetAtOnce)
{
    SteadyRun run;
    std::vector<double> l (10, 0.25), r (10, 0.25);
    vantorel::processFrames (
        run.state, [] (KnobValues&) {}, 0.0, l.data(), r.data(), 10);
    EXPECT_EQ (run.state.attackCoeff, 0.0);
    EXPECT_EQ (run.state.releaseCoeff, 0.0);
    EXPECT_TRUE (std::isfinite (l.back()));
    EXPECT_DOUBLE_EQ (run.state.levelDb, toDb (0.25));
}

// The production kernel against the literal algorithm ------------------------------------------

namespace
{
// The tests fill this by position, so the order of the fields matters: {true, false, 9} means
// alternating layouts, no extreme samples and blocks of up to 9 frames.
struct GateOptions
{
    bool switchLayouts = false;  ///< mono and stereo blocks alternate on one running state
    bool extremeSamples = false; ///< subnormal, huge, infinite and NaN samples among the noise
    int longestBlock = 4096;     ///< blocks are 1..longestBlock frames
};

/** Random signals and automation of every knob and pin at random frames (often mid-block),
    random block sizes, some blocks skipped as with the enable switch off, several sample rates.
    Every output sample must lie within 1e-9 (relative) of the literal algorithm's, and the
    active pins after every block must be equal. */
void expectMatchesReference (unsigned seed, const GateOptions& options)
{
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (int trial = 0; trial < 20; ++trial)
    {
        const bool stereoTrial = trial % 2 == 0;
        // Layout repeats every 2 trials and rate every 5, so 20 trials run each pairing of the two
        // twice, unless the layout is switched per block.
        const double sampleRate = rates[(size_t) trial % std::size (rates)];
        const int numFrames = 40000;

        std::vector<double> l ((size_t) numFrames), r ((size_t) numFrames);
        double level = 0.1;
        for (int i = 0; i < numFrames; ++i)
        {
            // A new level every 4000 frames, from -70 to +5 dB, reaches below the reference's -60
            // dB floor and above its -3 dB top limit.
            if (i % 4000 == 0)
                level = std::pow (10.0, (-70.0 + 75.0 * unit (rng)) / 20.0);
            l[(size_t) i] = level * (2.0 * unit (rng) - 1.0);
            r[(size_t) i] = level * (2.0 * unit (rng) - 1.0);
            if (unit (rng) < 0.002)
                l[(size_t) i] = 0.0;
            if (options.extremeSamples && unit (rng) < 0.001)
            {
                // 1e300 and -1e307 stay finite even through the largest input gain, a factor of
                // 10, while the infinities and NaN exercise the replacement by 0. The modulo keeps
                // the index in range should the draw return exactly 1.0.
                const double extremes[] = {1e-310, -4e-320, 1e300, -1e307, INFINITY, -INFINITY, NAN, 0.0};
                (unit (rng) < 0.5 ? l : r)[(size_t) i] = extremes[(size_t) (unit (rng) * 8.0) % 8];
            }
        }
        // Both engines work in place, so the reference needs its own copies of the untouched
        // signal.
        auto refL = l, refR = r;

        // Pre-draw the automation so both engines see the same value at every frame.
        std::vector<KnobValues> knobs ((size_t) numFrames);
        KnobValues current;
        for (auto& k : knobs)
        {
            // One draw selects between three exclusive cases: in 40000 frames about 40 change
            // everything, about 80 change a single value and the others repeat the current knobs.
            const double u = unit (rng);
            if (u < 0.001)
            {
                current.input = (float) unit (rng);
                current.shape = (float) unit (rng);
                current.attack = (float) unit (rng);
                current.release = (float) unit (rng);
                current.output = (float) unit (rng);
                for (auto& pin : current.pins)
                    pin = std::round ((float) unit (rng) * 1000.0f) / 1000.0f;
            }
            else if (u < 0.003)
            {
                // One knob or pin alone, as a host's automation lane moves it.
                const auto which = (size_t) (unit (rng) * 15.0) % 15;
                const auto v = std::round ((float) unit (rng) * 1000.0f) / 1000.0f;
                // Slots 0 to 4 are the knobs counted from input, slots 5 to 14 the pins: slot 7
                // moves pins[2].
                if (which < 5)
                    (&current.input)[which] = v;
                else
                    current.pins[which - 5] = v;
            }
            k = current;
        }

        // Both states start fresh in each trial and then carry over from block to block, so an
        // error in what a block leaves behind shows up in the next.
        CompressorState prod, ref;
        int frame = 0, refFrame = 0;
        std::uniform_int_distribution<int> blockSize (1, options.longestBlock);
        for (int start = 0; start < numFrames;)
        {
            // The last block is cut so that it ends exactly at the end of the signal.
            const int n = std::min (blockSize (rng), numFrames - start);
            const bool stereo = options.switchLayouts ? unit (rng) < 0.5 : stereoTrial;
            if (unit (rng) < 0.05)
            {
                // Enable off: neither engine runs, the audio passes and the automation moves on.
                frame += n;
                refFrame += n;
                start += n;
                continue;
            }
            // Each engine advances its own counter inside the callback. A kernel that skipped or
            // repeated a read would drift away from the pre-drawn automation in this block and the
            // following ones.
            const int prodPins = vantorel::processFrames (
                prod, [&] (KnobValues& k) { k = knobs[(size_t) frame++]; }, sampleRate, l.data() + start,
                stereo ? r.data() + start : nullptr, n);
            const int refPins = reference::processBlock (
                ref, [&] (KnobValues& k) { k = knobs[(size_t) refFrame++]; }, sampleRate, refL.data() + start,
                stereo ? refR.data() + start : nullptr, n);
            ASSERT_EQ (prodPins, refPins) << "trial " << trial << " block at " << start;
            start += n;
        }

        // Samples no engine wrote (the right channel of mono blocks, skipped blocks) stay as they were.
        const auto same = [] (double a, double b)
        { return a == b || (std::isnan (a) && std::isnan (b)) || std::abs (a - b) <= 1e-9 * std::abs (b) + 1e-300; };
        // Equality is tried first because the difference of two equal infinities is NaN, which
        // would fail the tolerance. The 1e-300 term leaves room when the reference is 0, where a
        // relative bound would allow nothing.
        for (int i = 0; i < numFrames; ++i)
        {
            ASSERT_TRUE (same (l[(size_t) i], refL[(size_t) i]))
                << "trial " << trial << " frame " << i << ": " << l[(size_t) i] << " vs " << refL[(size_t) i];
            ASSERT_TRUE (same (r[(size_t) i], refR[(size_t) i]))
                << "trial " << trial << " frame " << i << ": " << r[(size_t) i] << " vs " << refR[(size_t) i];
        }
    }
}

/** Which passes the kernel runs: eight-lane (AVX-512), four-lane (AVX2 and FMA) or the two-lane
    ones every x86-64 processor has (and, in NEON, every 64-bit ARM one). */
struct KernelPath
{
    const char* name;
    int lanes;
};

// GoogleTest finds this overload through the parameter's namespace and prints the path's name
// instead of the raw bytes of the struct.
void PrintTo (const KernelPath& path, std::ostream* out) { *out << path.name; }

// The eight-lane path also needs AVX2 and FMA, so a processor that can take it can take the
// four-lane one too. Without the AVX2 build option only two lanes are reported.
bool lanesSupported (int lanes)
{
#if VANTOREL_HAS_AVX2_PATH
    const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    if (lanes == 8)
        return avx2 && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl");
    if (lanes == 4)
        return avx2;
#endif
    return lanes == 2;
}

/** Every accuracy test on each path the processor running the tests can take; the engine's own
    choice is restored afterwards. */
class EngineAccuracy : public testing::TestWithParam<KernelPath>
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the switches change, so TearDown then writes back the
        // values already there.
        if (!lanesSupported (GetParam().lanes))
            GTEST_SKIP() << "this processor lacks the instructions of the " << GetParam().name << " path";
#if VANTOREL_HAS_AVX2_PATH
        // Eight lanes turn both switches on, four only the AVX2 one and two neither, which leaves
        // the kernel its baseline passes.
        vantorel::fastmath::avx2::available = GetParam().lanes >= 4;
        vantorel::fastmath::avx512::available = GetParam().lanes == 8;
#endif
    }

    void TearDown() override
    {
#if VANTOREL_HAS_AVX2_PATH
        vantorel::fastmath::avx2::available = saved.first;
        vantorel::fastmath::avx512::available = saved.second;
#endif
    }

private:
#if VANTOREL_HAS_AVX2_PATH
    // Initialised when the fixture is constructed, before SetUp changes the switches; GoogleTest
    // makes a new fixture for each test.
    const std::pair<bool, bool> saved{vantorel::fastmath::avx2::available, vantorel::fastmath::avx512::available};
#endif
};
} // namespace

TEST_P (EngineAccuracy, MatchesTheLiteralAlgorithmUnderRandomAutomation) { expectMatchesReference (2024, {}); }

TEST_P (EngineAccuracy, MatchesWhenMonoAndStereoBlocksAlternate) { expectMatchesReference (7, {true, false}); }

TEST_P (EngineAccuracy, MatchesWithSubnormalHugeAndNonFiniteSamples) { expectMatchesReference (99, {true, true}); }

// Blocks of a few frames end every run inside a group of four.
TEST_P (EngineAccuracy, MatchesInBlocksOfOneToNineFrames) { expectMatchesReference (31, {true, false, 9}); }

// The comparison is exact after rounding, so the float entry point must compute in double
// throughout. It also proves that no output is NaN, since NaN never compares equal.
TEST_P (EngineAccuracy, FloatSamplesGiveTheDoubleResultRoundedToFloat)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.6f, 0.6f);
    std::vector<float> left (30001), right (30001);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = noise (rng) * (i % 7000 < 3500 ? 1.0f : 0.02f);
        right[i] = noise (rng);
    }
    left[100] = INFINITY;
    right[5001] = NAN;
    // Widening float to double is exact, so both runs start from identical signals.
    std::vector<double> leftD (left.begin(), left.end()), rightD (right.begin(), right.end());

    CompressorState floatState, doubleState;
    std::uniform_int_distribution<int> blockSize (1, 700);
    for (int start = 0, n = 0; start < (int) left.size(); start += n)
    {
        // Both runs share the same block boundaries, so only the sample type differs between them.
        n = std::min (blockSize (rng), (int) left.size() - start);
        vantorel::processFrames (
            floatState, [] (KnobValues&) {}, rate, left.data() + start, right.data() + start, n);
        vantorel::processFrames (
            doubleState, [] (KnobValues&) {}, rate, leftD.data() + start, rightD.data() + start, n);
    }
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], (float) leftD[i]) << "frame " << i;
        ASSERT_EQ (right[i], (float) rightD[i]) << "frame " << i;
    }
}

// Levels held at and a few units in the last place either side of every band edge: the band (the
// active pins after every block, and through its threshold every output sample) must be the
// literal algorithm's on every width. Full scale in mono first leaves the detectors apart for
// the whole run, which the per-sample path then serves.
TEST_P (EngineAccuracy, ChoosesTheLiteralBandAtAndBesideEveryBandEdge)
{
    const double edges[] = {-60.0, -30.0, -27.0, -24.0, -21.0, -18.0, -15.0, -12.0, -9.0, -6.0, -3.0};
    const int blockSizes[] = {1, 5, 8, 37, 256};
    for (const bool monoFirst : {false, true})
        for (const float input : {0.5f, 0.6f})
            for (const double edge : edges)
            {
                SCOPED_TRACE (testing::Message() << "edge " << edge << " dB, input " << input << (monoFirst ? ", mono first" : ""));
                KnobValues knobs;
                knobs.input = input;
                const double centre = std::pow (10.0, (edge - vantorel::gainDbFromValue (input)) / 20.0);
                int below = 0, atOrAbove = 0;
                for (int offset = -12; offset <= 12; ++offset)
                {
                    double sample = centre;
                    for (int k = 0; k < std::abs (offset); ++k)
                        sample = std::nextafter (sample, offset > 0 ? 1.0 : 0.0);

                    // Silence first, so that the level stands at the sample's from the first frame on.
                    std::vector<double> l (16, 0.0), r (16, 0.0);
                    if (monoFirst)
                        std::fill (l.begin(), l.begin() + 6, 1.0);
                    l.resize (616, sample);
                    r.resize (616, -0.5 * sample);
                    auto refL = l, refR = r;
                    CompressorState prod, ref;
                    const auto same = [&knobs] (KnobValues& k) { k = knobs; };
                    for (int start = 0, b = 0, n = 0; start < (int) l.size(); start += n, ++b)
                    {
                        n = std::min (blockSizes[b % 5], (int) l.size() - start);
                        const bool stereo = !(monoFirst && start < 6);
                        const int prodPins =
                            vantorel::processFrames (prod, same, rate, l.data() + start, stereo ? r.data() + start : nullptr, n);
                        const int refPins =
                            reference::processBlock (ref, same, rate, refL.data() + start, stereo ? refR.data() + start : nullptr, n);
                        ASSERT_EQ (prodPins, refPins) << "offset " << offset << " ulp, block at " << start;
                    }
                    (ref.levelDb < edge ? below : atOrAbove) += 1;
                    for (size_t i = 0; i < l.size(); ++i)
                    {
                        ASSERT_NEAR (l[i], refL[i], 1e-9 * std::abs (refL[i])) << "offset " << offset << " ulp, frame " << i;
                        ASSERT_NEAR (r[i], refR[i], 1e-9 * std::abs (refR[i])) << "offset " << offset << " ulp, frame " << i;
                    }
                }
                EXPECT_GT (below, 0) << "no level below the edge";
                EXPECT_GT (atOrAbove, 0) << "no level at or above the edge";
            }
}

// A recursion that approaches 0 dB would pass through subnormal values and, carried from block to
// block, stay there (s * g rounds back to g), costing a slow multiply-add per frame for good.
TEST_P (EngineAccuracy, CarriedValuesNeverSettleSubnormal)
{
    struct Start
    {
        const char* what;
        double sample, levelDb, pinGainDb;
    };
    // Silence lies in a band whose target is 0 dB; a full-scale level approached from above.
    for (const auto& start : {Start{"the pin gain in silence", 0.0, 0.0, -3.0}, Start{"the level at full scale", 1.0, 3.0, 0.0}})
    {
        SCOPED_TRACE (start.what);
        CompressorState state;
        state.levelDb = start.levelDb;
        state.pinGainDb = start.pinGainDb;
        std::vector<double> left (512), right (512);
        for (int block = 0; block < 60 * 48000 / 512; ++block)
        {
            std::fill (left.begin(), left.end(), start.sample);
            std::fill (right.begin(), right.end(), start.sample);
            vantorel::processFrames (
                state, [] (KnobValues&) {}, rate, left.data(), right.data(), 512);
            ASSERT_NE (std::fpclassify (state.pinGainDb), FP_SUBNORMAL) << "after block " << block;
            ASSERT_NE (std::fpclassify (state.levelDb), FP_SUBNORMAL) << "after block " << block;
        }
    }
}

#if VANTOREL_HAS_AVX2_PATH
INSTANTIATE_TEST_SUITE_P (Engine, EngineAccuracy, testing::Values (KernelPath{"Avx512", 8}, KernelPath{"AvxFma", 4}, KernelPath{"Sse2", 2}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
#elif defined(__aarch64__)
// The two-lane passes are NEON's two double lanes there.
INSTANTIATE_TEST_SUITE_P (Engine, EngineAccuracy, testing::Values (KernelPath{"Neon", 2}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
#else
INSTANTIATE_TEST_SUITE_P (Engine, EngineAccuracy, testing::Values (KernelPath{"TwoLanes", 2}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
#endif
