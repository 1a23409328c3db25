#pragma once

// The kernel's passes four frames at a time for processors with AVX2 and FMA (see
// BlockKernel). Each recursion advances a whole group of four frames per step: within a group
// its values follow from the group's inputs by a two-level prefix scan, which needs nothing from
// before the group, and the value carried in from the group before then enters every lane by one
// multiply-add (and a max). The loop-carried chain is thus one broadcast, one multiply-add and
// one max per four frames; everything else only feeds forward. Runs end with a partial group:
// its missing lanes are read as silence and written nowhere.

#include "CompressorState.h"
#include "FastMathAvx2.h"

#if VANTOREL_HAS_AVX2_PATH

namespace vantorel::kernelavx2
{
using namespace fastmath::avx2;

/** (fill, v0, v1, v2). */
VANTOREL_AVX2 __m256d shiftOne (__m256d v, __m256d fill) { return _mm256_blend_pd (_mm256_permute4x64_pd (v, 0x90), fill, 0x1); }
/** (fill, fill, v0, v1). */
VANTOREL_AVX2 __m256d shiftTwo (__m256d v, __m256d fill) { return _mm256_permute2f128_pd (v, fill, 0x02); }
/** The last lane in every lane: the value a group carries into the next one. */
VANTOREL_AVX2 __m256d lastLane (__m256d v) { return _mm256_permute4x64_pd (v, 0xff); }

/** table[band] per lane for a table of twelve bands, by permutes within registers of four
    entries (a gather costs several times more here). `pairs` holds 2 band and 2 band + 1 in the
    32-bit halves of each lane. */
VANTOREL_AVX2 __m256d lookUpBand (const double* table, __m256i pairs, __m256d fromFour, __m256d fromEight)
{
    const auto part = [pairs](const double* four) __attribute__ ((always_inline, target ("avx2,fma")))
    {
        return _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (_mm256_loadu_pd (four)), pairs));
    };
    return _mm256_blendv_pd (_mm256_blendv_pd (part (table), part (table + 4), fromFour), part (table + 8), fromEight);
}

VANTOREL_AVX2 double laneOf (__m256d v, int lane)
{
    double lanes[4]; // unaligned: MinGW does not align the stack to 32 bytes
    _mm256_storeu_pd (lanes, v);
    return lanes[lane];
}

/** Values of the max-plus recursion u[k] = max (x[k], c[k] + a u[k-1]) over a group that do not
    depend on the value before it: u[k] = max (free[k], carried[k] + a^(k+1) u[-1]). */
struct MaxPlusScan
{
    __m256d free, carried;
};

VANTOREL_AVX2 MaxPlusScan maxPlusScan (__m256d x, __m256d c, __m256d a, __m256d aa)
{
    const __m256d none = set (-std::numeric_limits<double>::infinity());
    const __m256d zero = _mm256_setzero_pd();
    // A lane with nothing before it in the group takes -inf (the max's identity) and 0; where
    // a is 0, 0 * -inf is NaN, which stdMax passes over as std::max does.
    __m256d u = stdMax (x, _mm256_fmadd_pd (a, shiftOne (x, none), c));
    __m256d s = _mm256_fmadd_pd (a, shiftOne (c, zero), c);
    u = stdMax (u, _mm256_fmadd_pd (aa, shiftTwo (u, none), s));
    s = _mm256_fmadd_pd (aa, shiftTwo (s, zero), s);
    return {u, s};
}

/** Level in dB of four frames from the cleaned, input-gained samples; `beyond` collects the
    lanes that need the literal path. */
VANTOREL_AVX2 __m256d levelOf (__m256d l, __m256d r, bool stereo, double inDb, __m256d& beyond)
{
    __m256d m = cleanMagnitude (l);
    if (stereo)
        m = _mm256_max_pd (cleanMagnitude (r), m);
    const __m256d v = _mm256_fmadd_pd (log (m), set (20.0 / 2.302585092994046), set (inDb));
    beyond = _mm256_or_pd (beyond, _mm256_and_pd (_mm256_cmp_pd (absolute (v), set (5600.0), _CMP_GT_OQ),
                                                  _mm256_cmp_pd (v, set (-std::numeric_limits<double>::infinity()), _CMP_NEQ_UQ)));
    return v;
}

/** Input levels in dB for the whole run (x0 per frame, see BlockKernel::inputLevels), and the
    lanes of the last group past the run as minus infinity. Returns false if a frame needs the
    literal path. */
template <typename Sample>
VANTOREL_AVX2_PASS bool inputLevels (const Sample* left, const Sample* right, double* levels, int n, double inDb) noexcept
{
    const bool stereo = right != nullptr;
    __m256d beyond = _mm256_setzero_pd();
    int j = 0;
    for (; j + 3 < n; j += 4)
        _mm256_store_pd (levels + j, levelOf (load4 (left + j), stereo ? load4 (right + j) : __m256d{}, stereo, inDb, beyond));
    if (j < n)
        _mm256_store_pd (levels + j,
                         levelOf (loadFirst (left + j, n - j), stereo ? loadFirst (right + j, n - j) : __m256d{}, stereo, inDb, beyond));
    return _mm256_movemask_pd (beyond) == 0;
}

/** Level detector, band, pin gain and the soft-knee gain computer for the whole run (passes 1
    and 2 of BlockKernel::passes): writes the threshold, the pin gain, the reduction and the
    attack coefficient of every frame, and updates the level, the pin gain and the previous
    target in `state`. Returns false, having changed nothing in `state`, if a level lies at a band
    edge: such a run takes the per-sample path, whose level detector is the literal algorithm's. */
VANTOREL_AVX2_PASS inline bool levelPass (CompressorState& state, int n) noexcept
{
    const DerivedValues& dv = state.derived;
    RunScratch& scratch = state.scratch;
    const __m256d a = set (dv.levelCoeff), aa = set (dv.levelPow[1]), aPow = _mm256_loadu_pd (dv.levelPow);
    const __m256d oneMinusA = set (1.0 - dv.levelCoeff);
    const __m256d s = set (dv.shape), ss = set (dv.shapePow[1]), sPow = _mm256_loadu_pd (dv.shapePow);
    const __m256d oneMinusS = set (1.0 - dv.shape);
    const __m256d attack = set (dv.attack), kneeAttack = set (dv.kneeAttack);
    const __m256d zero = _mm256_setzero_pd(), one = set (1.0);

    __m256d u = set (state.levelDb), g = set (state.pinGainDb), y = set (state.previousTargetDb);
    __m256d atEdge = _mm256_setzero_pd();
    for (int j = 0; j < n; j += 4)
    {
        // Level detector.
        const __m256d x0 = _mm256_load_pd (scratch.level + j);
        const MaxPlusScan level = maxPlusScan (x0, _mm256_mul_pd (oneMinusA, x0), a, aa);
        u = stdMax (level.free, _mm256_fmadd_pd (aPow, lastLane (u), level.carried));

        // Band and band edges at once: t = (u + 36) / 3 is a whole number at the edges (and at
        // the multiples of 3 dB below -30 dB), its floor the band from -30 dB up. Clamped to
        // [-8.25, 11.25], -60 to -3 dB, whose ends lie between whole numbers. A level within
        // bandEdgeMarginDb of an edge, where t's rounding could cross it, sends the run to the
        // per-sample path; every other one lies far enough from it for the floor to be exact.
        // Below -30 dB only -60 dB divides bands 0 and 1. The lanes past the run are -infinity.
        const __m256d t = _mm256_min_pd (_mm256_max_pd (_mm256_fmadd_pd (u, set (1.0 / 3.0), set (12.0)), set (-8.25)), set (11.25));
        const __m256d step = _mm256_floor_pd (t);
        atEdge = _mm256_or_pd (atEdge, _mm256_cmp_pd (absolute (_mm256_sub_pd (_mm256_sub_pd (t, step), set (0.5))),
                                                      set (0.5 - bandEdgeMarginDb / 3.0), _CMP_GT_OQ));
        const __m256d band = _mm256_max_pd (step, _mm256_and_pd (_mm256_cmp_pd (u, set (-60.0), _CMP_GE_OQ), one));
        // The band in the low bits of each 64-bit lane (through 2^52), then as 32-bit pairs.
        const __m256i index = _mm256_castpd_si256 (_mm256_add_pd (band, set (4503599627370496.0)));
        const __m256i pairs =
            _mm256_add_epi64 (_mm256_add_epi64 (_mm256_slli_epi64 (index, 1), _mm256_slli_epi64 (index, 33)), set64 (1LL << 32));
        const __m256d fromFour = _mm256_cmp_pd (band, set (4.0), _CMP_GE_OQ), fromEight = _mm256_cmp_pd (band, set (8.0), _CMP_GE_OQ);
        const __m256d threshold = lookUpBand (dv.bandThresholdDb, pairs, fromFour, fromEight);
        const __m256d target = lookUpBand (dv.bandTargetDb, pairs, fromFour, fromEight);

        // Pin gain: a linear recursion, the same scan with sums for maxima.
        __m256d b = _mm256_mul_pd (oneMinusS, target);
        b = _mm256_fmadd_pd (s, shiftOne (b, zero), b);
        b = _mm256_fmadd_pd (ss, shiftTwo (b, zero), b);
        g = _mm256_fmadd_pd (sPow, lastLane (g), b);
        _mm256_store_pd (scratch.pinDb + j, g);

        _mm256_store_pd (scratch.threshold + j, threshold);
    }
    if (__builtin_expect (_mm256_movemask_pd (atEdge) != 0, 0))
        return false;

    // Soft-knee 100:1 gain computer: nothing carried but the previous output, so a loop of its
    // own, which lets the processor overlap many groups where the loop above is a chain.
    for (int j = 0; j < n; j += 4)
    {
        const __m256d before = lastLane (y);
        const __m256d threshold = _mm256_load_pd (scratch.threshold + j);
        const __m256d x = flushNonNormal (_mm256_add_pd (_mm256_load_pd (scratch.level + j), _mm256_load_pd (scratch.pinDb + j)));
        const __m256d d = _mm256_sub_pd (x, threshold);
        const __m256d k = _mm256_add_pd (d, set (0.505));
        const __m256d yKnee = flushNonNormal (_mm256_fnmadd_pd (_mm256_mul_pd (k, k), set (0.99 / 2.02), x));
        const __m256d yAbove = flushNonNormal (_mm256_fmadd_pd (d, set (0.01), threshold));
        // 2 d against 1.01 is d against 0.505: doubling is exact and keeps the nearest double.
        const __m256d below = _mm256_cmp_pd (d, set (-0.505), _CMP_LT_OQ);
        const __m256d knee = _mm256_cmp_pd (absolute (d), set (0.505), _CMP_LE_OQ);
        y = _mm256_blendv_pd (_mm256_blendv_pd (yAbove, yKnee, knee), x, below);
        // Each lane's previous output: the last lane of the group before, then y shifted.
        const __m256d faster = _mm256_and_pd (knee, _mm256_cmp_pd (yKnee, shiftOne (y, before), _CMP_GE_OQ));
        _mm256_store_pd (scratch.reductionDb + j, _mm256_sub_pd (x, y));
        _mm256_store_pd (scratch.attackOf + j, _mm256_blendv_pd (attack, kneeAttack, faster));
    }
    const int last = (n - 1) & 3;
    state.levelDb = vantorel::flushSubnormal (laneOf (u, last));
    state.pinGainDb = vantorel::flushSubnormal (laneOf (g, last));
    state.previousTargetDb = laneOf (y, last);
    return true;
}

/** Gain-reduction detector (pass 3 of BlockKernel::passes), the total gain and its exponential,
    applied to both channels in place (non-finite input samples become 0); updates the detectors
    in `state`. */
template <typename Sample>
VANTOREL_AVX2_PASS void gainPass (CompressorState& state, Sample* left, Sample* right, int n) noexcept
{
    const DerivedValues& dv = state.derived;
    RunScratch& scratch = state.scratch;
    const __m256d rc = set (dv.release), rcrc = set (dv.releasePow[1]), rcPow = _mm256_loadu_pd (dv.releasePow);
    const __m256d oneMinusRc = set (1.0 - dv.release);
    const __m256d zero = _mm256_setzero_pd(), one = set (1.0);
    const __m256d ioDb = set (dv.ioDb), nepersPerDb = set (2.302585092994046 / 20.0);

    // Only the values carried from group to group are flushed: inside a group a subnormal
    // differs from 0 by less than any gain can show.
    __m256d peak = set (vantorel::flushNonNormal (state.detectors[0].peakDb));
    __m256d smooth = set (vantorel::flushNonNormal (state.detectors[0].smoothDb));
    __m256d carriedPeak = peak, carriedSmooth = smooth;
    for (int j = 0; j < n; j += 4)
    {
        // Release stage: the level detector's max-plus recursion.
        const __m256d r = _mm256_load_pd (scratch.reductionDb + j);
        const MaxPlusScan release = maxPlusScan (r, _mm256_mul_pd (oneMinusRc, r), rc, rcrc);
        peak = stdMax (release.free, _mm256_fmadd_pd (rcPow, carriedPeak, release.carried));
        carriedPeak = flushNonNormal (lastLane (peak));

        // Attack stage: q[k] = a[k] q[k-1] + (1 - a[k]) p[k], a linear recursion whose factors
        // differ per frame, so the scan carries their products too.
        const __m256d att = _mm256_load_pd (scratch.attackOf + j);
        __m256d sum = _mm256_mul_pd (_mm256_sub_pd (one, att), peak);
        __m256d product = att;
        sum = _mm256_fmadd_pd (product, shiftOne (sum, zero), sum);
        product = _mm256_mul_pd (product, shiftOne (product, one));
        sum = _mm256_fmadd_pd (product, shiftTwo (sum, zero), sum);
        product = _mm256_mul_pd (product, shiftTwo (product, one));
        smooth = _mm256_fmadd_pd (product, carriedSmooth, sum);
        carriedSmooth = flushNonNormal (lastLane (smooth));

        _mm256_store_pd (scratch.gainDb[0] + j,
                         _mm256_sub_pd (_mm256_add_pd (ioDb, _mm256_load_pd (scratch.pinDb + j)), _mm256_max_pd (zero, smooth)));
    }

    // The gains, in a loop of their own for the same reason as the gain computer's.
    for (int j = 0; j < n; j += 4)
    {
        const __m256d gain = expAnyRange (_mm256_mul_pd (_mm256_load_pd (scratch.gainDb[0] + j), nepersPerDb));
        if (__builtin_expect (j + 3 < n, 1))
        {
            store4 (left + j, _mm256_mul_pd (cleanValue (load4 (left + j)), gain));
            if (right != nullptr)
                store4 (right + j, _mm256_mul_pd (cleanValue (load4 (right + j)), gain));
        }
        else
        {
            storeFirst (left + j, _mm256_mul_pd (cleanValue (loadFirst (left + j, n - j)), gain), n - j);
            if (right != nullptr)
                storeFirst (right + j, _mm256_mul_pd (cleanValue (loadFirst (right + j, n - j)), gain), n - j);
        }
    }
    const int last = (n - 1) & 3;
    state.detectors[0] = {vantorel::flushNonNormal (laneOf (peak, last)), vantorel::flushNonNormal (laneOf (smooth, last))};
}

} // namespace vantorel::kernelavx2

#endif
