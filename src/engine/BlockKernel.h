#pragma once

#include "CompressorState.h"
#include "EngineMath.h"
#include "FastMath.h"
#include "FastMathAvx2.h"
#include "KernelAvx2.h"
#include "KernelAvx512.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vantorel
{

/**
    Runs of frames that share one set of knob values, processed in three passes: input levels
    for the whole run (vectorised), the per-sample recursion entirely in dB, and the output
    gains for the whole run (vectorised, one exponential per frame for both channels). With
    AVX-512 every pass, the recursions included, takes eight frames per step (KernelAvx512.h),
    with AVX2 and FMA four (KernelAvx2.h); otherwise two-lane passes and recursions two frames
    per step.

    Same arithmetic as the step-by-step algorithm up to rounding: the level after the pin
    stage is the input level plus the pin gain in dB, and input, pin, ceiling and output gains
    are summed in dB before one exponential. Runs with a frame whose level lies beyond ±5600 dB
    (where a product of gains could leave the normal range), or whose detector level lies within
    bandEdgeMarginDb of a band edge, take the per-sample path, whose input level and level
    detector are the literal algorithm's.
*/
class BlockKernel
{
public:
    static constexpr int maxRun = RunScratch::maxRun;

    BlockKernel (CompressorState& s, double sampleRate, bool isStereo) noexcept
        : state (s), derived (s.derived), rate (sampleRate), stereo (isStereo), scratch (s.scratch)
    {
    }

    /** Processes 1..maxRun frames in place, all with `knobs`; returns the active pins after the last. */
    template <typename Sample>
    int run (const KnobValues& knobs, Sample* left, Sample* right, int n) noexcept
    {
        derive (knobs);

        const bool linked = !stereo || (state.detectors[1].peakDb == state.detectors[0].peakDb &&
                                        state.detectors[1].smoothDb == state.detectors[0].smoothDb);
        if (n & 1) // an odd run is padded for the pairwise passes
            scratch.level[n] = scratch.gainDb[0][n] = scratch.gainDb[1][n] = scratch.pinDb[n] = scratch.threshold[n] =
                scratch.reductionDb[n] = 0.0;
        const int lanes = laneCount();
        bool inRange = false, atEdge = false;
#if VANTOREL_HAS_AVX512_PATH
        if (lanes == 8)
        {
            inRange = kernelavx512::inputLevels (left, stereo ? right : nullptr, scratch.level, n, derived.inDb);
            if (inRange && linked)
            {
                if (kernelavx512::levelPass (state, n))
                {
                    kernelavx512::gainPass (state, left, stereo ? right : nullptr, n);
                    return linkedRunDone();
                }
                atEdge = true; // a level at a band edge: the per-sample path below
            }
        }
#endif
#if VANTOREL_HAS_AVX2_PATH
        if (lanes == 4)
        {
            inRange = kernelavx2::inputLevels (left, stereo ? right : nullptr, scratch.level, n, derived.inDb);
            if (inRange && linked)
            {
                if (kernelavx2::levelPass (state, n))
                {
                    kernelavx2::gainPass (state, left, stereo ? right : nullptr, n);
                    return linkedRunDone();
                }
                atEdge = true; // a level at a band edge: the per-sample path below
            }
        }
#endif
        if (lanes == 2)
            inRange = inputLevels (left, stereo ? right : nullptr, scratch.level, n);

        slowFrames = 0;
        int pins = inRange && linked && !atEdge ? passes (n) : -1;
        if (pins < 0)
        {
            atEdge = atEdge || (inRange && linked); // the passes met a band edge
            pins = linked ? recurse<true> (left, right, n, atEdge) : recurse<false> (left, right, n, atEdge);
        }

        dbToGainsAnyWidth (scratch.gainDb[0], n);
        applyGainsAnyWidth (left, scratch.gainDb[0], n);
        if (stereo && !linked)
            dbToGainsAnyWidth (scratch.gainDb[1], n);
        if (stereo)
            applyGainsAnyWidth (right, scratch.gainDb[linked ? 0 : 1], n);

        for (int k = 0; k < slowFrames; ++k)
        {
            const auto& f = scratch.slow[k];
            left[f.index] = (Sample) f.left;
            if (stereo)
                right[f.index] = (Sample) f.right;
        }

        if (!stereo)
            state.detectors[1] = {};
        return pins;
    }

private:
    using Segment = BandSegment;

    /** Frames per step of the widest passes this processor runs: 8 (AVX-512), 4 (AVX2 and FMA)
        or 2. */
    static int laneCount() noexcept
    {
#if VANTOREL_HAS_AVX512_PATH
        if (fastmath::avx512::available)
            return 8;
#endif
#if VANTOREL_HAS_AVX2_PATH
        if (fastmath::avx2::available)
            return 4;
#endif
        return 2;
    }

    /** The end of a run the wide passes took whole: both detectors hold the linked values. */
    int linkedRunDone() noexcept
    {
        state.detectors[1] = stereo ? state.detectors[0] : ChannelDetector{};
        return segmentOf (state.levelDb).activePins;
    }

    using SlowFrame = RunScratch::SlowFrame;

    /** flushNonNormal, written for values that are almost always normal: a well-predicted branch. */
    static double flush (double x) noexcept
    {
        const double a = std::abs (x);
        if (__builtin_expect ((int) (a >= DBL_MIN) & (int) (a <= DBL_MAX), 1))
            return x;
        return 0.0;
    }

    /** `yes` where `condition` holds, else `no`, without a branch: the condition follows the noise
        of the signal, so a branch would be mispredicted half the time. */
    static double pick (bool condition, double yes, double no) noexcept
    {
        std::uint64_t a, b;
        std::memcpy (&a, &yes, sizeof a);
        std::memcpy (&b, &no, sizeof b);
        const std::uint64_t mask = 0 - (std::uint64_t) condition;
        const std::uint64_t bits = (a & mask) | (b & ~mask);
        double out;
        std::memcpy (&out, &bits, sizeof out);
        return out;
    }

    /** The band (bottom, pins 1..10, top) a detector level lies in, through 3 dB steps from
        -63 dB: the step from one multiply, then an exact check against the step's edges (on
        x86's two-lane baseline, which has no rounding instruction), or from the level's floor. */
    const Segment& segmentOf (double levelDb) const noexcept
    {
#if defined(__aarch64__)
        // One instruction rounds down there: the edges are whole decibels, so the level's floor
        // lies in the same step, and the step follows from it exactly (the 0.5 keeps the
        // division's rounding far from a whole number). NaN gives step 0 as below.
        const double whole = std::floor (levelDb);
        const int step = (int) std::min (20.0, std::max (0.0, std::floor (whole * (1.0 / 3.0) + 63.5 / 3.0)));
#else
        static constexpr double inf = std::numeric_limits<double>::infinity();
        static constexpr double lower[22] = {-inf, -60, -57, -54, -51, -48, -45, -42, -39, -36, -33,
                                             -30,  -27, -24, -21, -18, -15, -12, -9,  -6,  -3,  inf};
        // Zero first: std::max returns its first argument when the other is NaN, so any double,
        // NaN included, gives a step inside the table.
        int step = (int) std::min (20.0, std::max (0.0, (levelDb + 63.0) * (1.0 / 3.0)));
        step += (int) (levelDb >= lower[step + 1]) - (int) (levelDb < lower[step]);
#endif
        return derived.segmentOfStep[step];
    }

    void derive (const KnobValues& knobs) noexcept
    {
        // Everything below is a function of the knobs and the rate alone (the attack and release
        // caches in the state included): unchanged inputs would store the same values again.
        if (derived.valid && derived.rate == rate && sameKnobs (knobs, derived.knobs))
            return;
        if (!(derived.rate == rate))
        {
            derived.rate = rate;
            derived.levelCoeff = timeCoeff (3.0, rate);
            derived.shapeCoeff = {};
            derived.kneeAttackCoeff = {};
        }
        derived.knobs = knobs;
        derived.valid = true;

        derived.inDb = gainDbFromValue (knobs.input);
        derived.ioDb = derived.inDb + gainDbFromValue (knobs.output);
        derived.inGain = derived.inputGain.get (knobs.input, [] (double v) { return dbToGain (gainDbFromValue ((float) v)); });
        derived.outGain = derived.outputGain.get (knobs.output, [] (double v) { return dbToGain (gainDbFromValue ((float) v)); });
        derived.shape = derived.shapeCoeff.get (knobs.shape, [this] (double v) { return timeCoeff (shapeMsFromValue ((float) v), rate); });

        const double attackMs = attackMsFromValue (knobs.attack);
        const double releaseMs = releaseMsFromValue (knobs.release);
        const bool sameRate = rate == state.cachedSampleRate;
        derived.attack = (sameRate && attackMs == state.cachedAttackMs) ? state.attackCoeff : timeCoeff (attackMs, rate);
        derived.release = (sameRate && releaseMs == state.cachedReleaseMs) ? state.releaseCoeff : timeCoeff (releaseMs, rate);
        state.cachedSampleRate = rate;
        state.cachedAttackMs = attackMs;
        state.attackCoeff = derived.attack;
        state.cachedReleaseMs = releaseMs;
        state.releaseCoeff = derived.release;
        derived.kneeAttack = derived.kneeAttackCoeff.get (attackMs, [this] (double ms) { return timeCoeff (2.0 * ms, rate); });

        if (!derived.segmentsValid || std::memcmp (derived.segmentPins.data(), knobs.pins.data(), sizeof (derived.segmentPins)) != 0)
        {
            derived.segmentPins = knobs.pins;
            derived.segmentsValid = true;
            derived.segments[0] = {0.0, 0.0, 0};
            for (int k = 1; k <= numPins; ++k)
            {
                const double t = pinOutputDbFromValue (knobs.pins[(size_t) k - 1]);
                derived.segments[k] = {flush (t), t - pinPositionDb (k), k};
            }
            const double top = pinOutputDbFromValue (knobs.pins[numPins - 1]);
            derived.segments[numPins + 1] = {flush (top <= -4.0 ? top : 0.0), 0.0, numPins};
            static constexpr int bandOfStep[21] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
            for (int step = 0; step < 21; ++step)
                derived.segmentOfStep[step] = derived.segments[bandOfStep[step]];
            for (int k = 0; k < numPins + 2; ++k)
            {
                derived.bandThresholdDb[k] = derived.segments[k].thresholdDb;
                derived.bandTargetDb[k] = derived.segments[k].targetDb;
            }
        }

        const auto powers = [] (double c, double* out)
        {
            out[0] = c;
            out[1] = c * c;
            out[2] = out[1] * c;
            out[3] = out[1] * out[1];
            for (int k = 4; k < 8; ++k)
                out[k] = out[3] * out[k - 4];
        };
        powers (derived.levelCoeff, derived.levelPow);
        powers (derived.shape, derived.shapePow);
        powers (derived.release, derived.releasePow);
    }

    /** x0 per frame: the level of the input-gained samples in dB (non-finite samples count as 0).
        Returns false if a frame needs the literal path (a level beyond ±5600 dB, other than silence). */
    template <typename Sample>
    bool inputLevels (const Sample* left, const Sample* right, double* levels, int n) const noexcept
    {
        using namespace fastmath;
        const f64x2 dbPerNeper = splat (20.0 / 2.302585092994046);
        const f64x2 inDb = splat (derived.inDb); // held in a register: the stores below could alias it
        const auto levelOf = [&] (f64x2 l, f64x2 r)
        {
            const f64x2 a = cleanMagnitude (l);
            f64x2 m = a;
            if (right != nullptr)
            {
                const f64x2 b = cleanMagnitude (r);
                m = select ((i64x2) (b > a), b, a);
            }
            return fastmath::log (m) * dbPerNeper + inDb;
        };

        i64x2 outOfRange{};
        const auto check = [&outOfRange] (f64x2 v)
        {
            const f64x2 a = (f64x2) ((i64x2) v & splat64 (INT64_MAX));
            outOfRange = maskOr (outOfRange,
                                 maskAnd ((i64x2) (a > splat (5600.0)), (i64x2) (v != splat (-std::numeric_limits<double>::infinity()))));
        };

        int j = 0;
        for (; j + 1 < n; j += 2)
        {
            const f64x2 v = levelOf (load2 (left + j), right != nullptr ? load2 (right + j) : f64x2{});
            check (v);
            levels[j] = v[0];
            levels[j + 1] = v[1];
        }
        if (j < n)
        {
            const f64x2 l{(double) left[j], (double) left[j]};
            const f64x2 r = right != nullptr ? f64x2{(double) right[j], (double) right[j]} : f64x2{};
            const f64x2 v = levelOf (l, r);
            check (v);
            levels[j] = v[0];
        }
        return (outOfRange[0] | outOfRange[1]) == 0;
    }

    /** Whether a level lies within bandEdgeMarginDb of a multiple of 3 dB from -60 to -3 dB (the
        band edges and a few more below -30 dB): a third of the level, clamped to a range whose
        ends lie between whole numbers, against its nearest whole number. */
    static fastmath::i64x2 nearBandEdge (fastmath::f64x2 u) noexcept
    {
        using namespace fastmath;
        constexpr double bias = 6755399441055744.0; // adding it rounds to a whole number
        const f64x2 third = fastmath::min (fastmath::max (u * splat (1.0 / 3.0), splat (-20.25)), splat (-0.75));
        const f64x2 nearest = (third + splat (bias)) - splat (bias);
        return (i64x2) ((f64x2) ((i64x2) (third - nearest) & splat64 (INT64_MAX)) < splat (bandEdgeMarginDb / 3.0));
    }

    /** The recursion as three passes over the run, for linked detectors and levels in range:
        the two level smoothers (serial), the gain computer (vectorised: it depends on the
        previous sample only through its output, which is known by then), and the gain-reduction
        detector (serial). Returns the active pins after the last frame, or -1, having changed
        nothing in the state, if a level lies at a band edge: such a run takes the per-sample path,
        whose level detector is the literal algorithm's. */
    int passes (int n) noexcept
    {
        using namespace fastmath;
        int pins = 0;

        // 1. level detector, band and pin gain, two frames per step: the second frame's level and
        //    pin gain follow from the values before the pair by one multiply-add (and a max),
        //    which halves the serial path; the band lookups fill the time in between.
        {
            const double a = derived.levelCoeff, oneMinusA = 1.0 - derived.levelCoeff, aa = a * a;
            const double s = derived.shape, oneMinusS = 1.0 - derived.shape, ss = derived.shape * derived.shape;
            double u = state.levelDb, g = state.pinGainDb;
            i64x2 atEdge{};
            int j = 0;
            for (; j + 1 < n; j += 2)
            {
                const double x0 = scratch.level[j], x1 = scratch.level[j + 1];
                const double c0 = oneMinusA * x0, c1 = oneMinusA * x1;
                const double u0 = std::max (x0, c0 + a * u);
                u = std::max (std::max (x1, c1 + a * x0), (c1 + a * c0) + aa * u);
                atEdge = maskOr (atEdge, nearBandEdge (f64x2{u0, u}));

                const Segment& seg0 = segmentOf (u0);
                const Segment& seg1 = segmentOf (u);
                scratch.threshold[j] = seg0.thresholdDb;
                scratch.threshold[j + 1] = seg1.thresholdDb;

                const double b0 = oneMinusS * seg0.targetDb, b1 = oneMinusS * seg1.targetDb;
                scratch.pinDb[j] = b0 + s * g;
                g = (b1 + s * b0) + ss * g;
                scratch.pinDb[j + 1] = g;
            }
            if (j < n)
            {
                u = std::max (scratch.level[j], oneMinusA * scratch.level[j] + a * u);
                atEdge = maskOr (atEdge, nearBandEdge (splat (u)));
                const Segment& seg = segmentOf (u);
                scratch.threshold[j] = seg.thresholdDb;
                scratch.pinDb[j] = g = oneMinusS * seg.targetDb + s * g;
            }
            if (__builtin_expect ((atEdge[0] | atEdge[1]) != 0, 0))
                return -1;
            state.levelDb = flushSubnormal (u);
            state.pinGainDb = flushSubnormal (g);
            pins = segmentOf (u).activePins;
        }

        // 2. soft-knee 100:1 gain computer and the attack coefficient of each frame
        {
            double previous = state.previousTargetDb;
            for (int j = 0; j < n; j += 2)
            {
                const f64x2 x =
                    flushNonNormal (f64x2{scratch.level[j], scratch.level[j + 1]} + f64x2{scratch.pinDb[j], scratch.pinDb[j + 1]});
                const f64x2 t{scratch.threshold[j], scratch.threshold[j + 1]};
                const f64x2 d = x - t;
                const f64x2 k = d + splat (0.505);
                // Multiplications by the rounded quotients instead of the divisions: a last-bit
                // difference at most, and a quarter of the time.
                const f64x2 yKnee = flushNonNormal (x - (k * k) * splat (0.99 / 2.02));
                const f64x2 yAbove = flushNonNormal (t + d * splat (0.01));
                const f64x2 twoD = splat (2.0) * d;
                const i64x2 below = (i64x2) (twoD < splat (-1.01));
                const i64x2 knee = (i64x2) (((f64x2) ((i64x2) twoD & splat64 (INT64_MAX))) <= splat (1.01));
                const f64x2 y = select (below, x, select (knee, yKnee, yAbove));
                const f64x2 before{previous, y[0]};
                const f64x2 att = select (maskAnd (knee, (i64x2) (yKnee >= before)), splat (derived.kneeAttack), splat (derived.attack));
                previous = y[1];
                const f64x2 r = x - y;
                scratch.reductionDb[j] = r[0];
                scratch.reductionDb[j + 1] = r[1];
                scratch.attackOf[j] = att[0];
                scratch.attackOf[j + 1] = att[1];
            }
            // The pad frame of an odd run must not become the stored target.
            state.previousTargetDb = (n & 1) ? previousOdd (n) : previous;
        }

        // 3. gain-reduction detector, two frames per step likewise, and the total gain in dB
        {
            double peak = flush (state.detectors[0].peakDb), smooth = flush (state.detectors[0].smoothDb);
            const double rc = derived.release, oneMinusRc = 1.0 - derived.release, rcrc = derived.release * derived.release;
            int j = 0;
            for (; j + 1 < n; j += 2)
            {
                const double r0 = scratch.reductionDb[j], r1 = scratch.reductionDb[j + 1];
                const double e0 = oneMinusRc * r0, e1 = oneMinusRc * r1;
                const double a0 = scratch.attackOf[j], a1 = scratch.attackOf[j + 1];

                const double p0 = flush (std::max (r0, rc * peak + e0));
                peak = flush (std::max (std::max (r1, e1 + rc * r0), (e1 + rc * e0) + rcrc * peak));

                const double b0 = (1.0 - a0) * p0, b1 = (1.0 - a1) * peak;
                const double q0 = flush (a0 * smooth + b0);
                smooth = flush ((a1 * a0) * smooth + (a1 * b0 + b1));
                scratch.gainDb[0][j] = derived.ioDb + scratch.pinDb[j] - std::max (q0, 0.0);
                scratch.gainDb[0][j + 1] = derived.ioDb + scratch.pinDb[j + 1] - std::max (smooth, 0.0);
            }
            if (j < n)
            {
                const double r = scratch.reductionDb[j], att = scratch.attackOf[j];
                const double p = std::max (r, rc * peak + oneMinusRc * r);
                smooth = flush (att * smooth + (1.0 - att) * p);
                peak = flush (p);
                scratch.gainDb[0][j] = derived.ioDb + scratch.pinDb[j] - std::max (smooth, 0.0);
            }
            state.detectors[0] = {peak, smooth};
            if (stereo)
                state.detectors[1] = state.detectors[0];
        }

        return pins;
    }

    /** The gain computer's output for the last frame of an odd run, computed again alone. */
    double previousOdd (int n) const noexcept
    {
        const double x = flush (scratch.level[n - 1] + scratch.pinDb[n - 1]);
        const double t = scratch.threshold[n - 1];
        const double d = x - t;
        if (2.0 * d < -1.01)
            return x;
        if (std::abs (2.0 * d) <= 1.01)
        {
            const double k = d + 0.505;
            return flush (x - (k * k) * (0.99 / 2.02));
        }
        return flush (t + d * 0.01);
    }

    /** The per-sample recursion; writes the total gain per frame in dB. With `literalLevels`
        (a run that met a band edge) every input level is measured as the literal algorithm
        measures it, otherwise those at an edge and beyond ±5600 dB. */
    template <bool linked, typename Sample>
    VANTOREL_SEPARATE_ROUNDING int recurse (const Sample* left, const Sample* right, int n, bool literalLevels) noexcept
    {
        VANTOREL_SEPARATE_ROUNDING_HERE
        double levelDb = state.levelDb, pinGainDb = state.pinGainDb, previousTarget = state.previousTargetDb;
        double peak0 = flush (state.detectors[0].peakDb), smooth0 = flush (state.detectors[0].smoothDb);
        double peak1 = flush (state.detectors[1].peakDb), smooth1 = flush (state.detectors[1].smoothDb);

        const double a = derived.levelCoeff, oneMinusA = 1.0 - derived.levelCoeff;
        const double s = derived.shape, oneMinusS = 1.0 - derived.shape;
        const double rc = derived.release, oneMinusRc = 1.0 - derived.release;
        int pins = 0;

        for (int j = 0; j < n; ++j)
        {
            // The input level exactly as the literal algorithm has it where it matters, so that a
            // level held at a band edge falls on the same side of it on every width.
            double x0 = scratch.level[j];
            double l = 0.0, r = 0.0;
            const bool beyond = std::abs (x0) > 5600.0 && x0 != -std::numeric_limits<double>::infinity();
            if (literalLevels || beyond || nearBandEdge (fastmath::splat (x0))[0] != 0)
            {
                l = (double) left[j] * derived.inGain;
                r = (right != nullptr ? (double) right[j] : (double) left[j]) * derived.inGain;
                l = std::isfinite (l) ? l : 0.0;
                r = std::isfinite (r) ? r : 0.0;
                x0 = magnitudeToDb (std::max (std::abs (l), std::abs (r)));
            }
            const bool literal = std::abs (x0) > 5600.0 && x0 != -std::numeric_limits<double>::infinity();

            levelDb = std::max (x0, oneMinusA * x0 + a * levelDb);
            const Segment& seg = segmentOf (levelDb);
            pins = seg.activePins;
            pinGainDb = oneMinusS * seg.targetDb + s * pinGainDb;

            double x1 = x0 + pinGainDb;
            if (literal)
            {
                const double g = dbToGain (pinGainDb);
                l *= g;
                r *= g;
                x1 = magnitudeToDb (std::max (std::abs (l), std::abs (r)));
            }

            // Soft-knee 100:1 gain computer, branch-free.
            const double x = flush (x1);
            const double t = seg.thresholdDb;
            const double d = x - t;
            const double k = d + 0.505;
            const double yKnee = flush (x - 0.99 * (k * k) / 2.02);
            const double yAbove = flush (t + d / 100.0);
            const bool below = 2.0 * d < -1.01;
            const bool knee = std::abs (2.0 * d) <= 1.01;
            const double y = pick (below, x, pick (knee, yKnee, yAbove));
            const double att = pick ((int) knee & (int) (yKnee >= previousTarget), derived.kneeAttack, derived.attack);
            previousTarget = y;
            const double reduction = x - y;

            const double p0 = std::max (reduction, rc * peak0 + oneMinusRc * reduction);
            smooth0 = flush (att * smooth0 + (1.0 - att) * p0);
            peak0 = flush (p0);
            scratch.gainDb[0][j] = derived.ioDb + pinGainDb - std::max (smooth0, 0.0);

            if constexpr (!linked)
            {
                const double p1 = std::max (reduction, rc * peak1 + oneMinusRc * reduction);
                smooth1 = flush (att * smooth1 + (1.0 - att) * p1);
                peak1 = flush (p1);
                scratch.gainDb[1][j] = derived.ioDb + pinGainDb - std::max (smooth1, 0.0);
            }

            if (literal)
            {
                const double g0 = std::min (dbToGain (-smooth0), 1.0);
                const double g1 = linked ? g0 : std::min (dbToGain (-smooth1), 1.0);
                scratch.slow[slowFrames++] = {j, g0 * derived.outGain * l, g1 * derived.outGain * r};
            }
        }

        state.levelDb = flushSubnormal (levelDb);
        state.pinGainDb = flushSubnormal (pinGainDb);
        state.previousTargetDb = previousTarget;
        state.detectors[0] = {peak0, smooth0};
        state.detectors[1] = linked ? state.detectors[0] : ChannelDetector{peak1, smooth1};
        return pins;
    }

    template <typename Sample>
    static void applyGainsAnyWidth (Sample* samples, const double* gain, int n) noexcept
    {
        int wide = 0;
#if VANTOREL_HAS_AVX2_PATH
        if (fastmath::avx2::available)
            wide = fastmath::avx2::applyGains (samples, gain, n);
#endif
        applyGains (samples + wide, gain + wide, n - wide);
    }

    static void dbToGainsAnyWidth (double* gain, int n) noexcept
    {
        int wide = 0;
#if VANTOREL_HAS_AVX2_PATH
        if (fastmath::avx2::available)
            wide = fastmath::avx2::dbToGains (gain, n);
#endif
        dbToGains (gain + wide, n - wide);
    }

    /** In place: a gain in dB becomes a factor. */
    static void dbToGains (double* gain, int n) noexcept
    {
        using namespace fastmath;
        constexpr double nepersPerDb = 2.302585092994046 / 20.0;
        // The library function only past the first pair that needs it, in a loop of its own: a
        // call inside the fast loop would have its constants reloaded at every step (the
        // vector registers do not survive a call).
        int j = 0;
        for (; j < n; j += 2) // the arrays have room for an even count
        {
            const f64x2 y = f64x2{gain[j], gain[j + 1]} * splat (nepersPerDb);
            const i64x2 inRange = (i64x2) ((f64x2) ((i64x2) y & splat64 (INT64_MAX)) < splat (700.0));
            if (__builtin_expect ((inRange[0] & inRange[1]) == 0, 0))
                break;
            const f64x2 g = fastmath::exp (y);
            gain[j] = g[0];
            gain[j + 1] = g[1];
        }
        for (; j < n; j += 2)
        {
            const f64x2 y = f64x2{gain[j], gain[j + 1]} * splat (nepersPerDb);
            f64x2 g;
            if ((int) (std::abs (y[0]) < 700.0) & (int) (std::abs (y[1]) < 700.0))
                g = fastmath::exp (y);
            else
                g = f64x2{std::exp (y[0]), std::exp (y[1])};
            gain[j] = g[0];
            gain[j + 1] = g[1];
        }
    }

    /** samples *= gain; non-finite input samples become 0. */
    template <typename Sample>
    static void applyGains (Sample* samples, const double* gain, int n) noexcept
    {
        using namespace fastmath;
        int j = 0;
        for (; j + 1 < n; j += 2)
        {
            const f64x2 out = cleanValue (load2 (samples + j)) * f64x2{gain[j], gain[j + 1]};
            samples[j] = (Sample) out[0];
            samples[j + 1] = (Sample) out[1];
        }
        if (j < n)
            samples[j] = (Sample) (cleanValue (f64x2{(double) samples[j], 0.0}) * splat (gain[j]))[0];
    }

    CompressorState& state;
    DerivedValues& derived;
    const double rate;
    const bool stereo;

    // Per-frame values of the current run.
    RunScratch& scratch;
    int slowFrames = 0;
};

} // namespace vantorel
