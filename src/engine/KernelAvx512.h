#pragma once

// The kernel's passes eight frames at a time for processors with AVX-512: the four-lane passes
// of KernelAvx2.h widened, each prefix scan one level deeper. The band tables fit in two
// registers, so a band's values come from one two-register permute. Runs end with a partial
// group: its missing lanes are read as silence and written nowhere.

#include "CompressorState.h"
#include "FastMathAvx512.h"

#if VANTOREL_HAS_AVX512_PATH

// GCC 12 warns of the intrinsics' own deliberately undefined operands once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace vantorel::kernelavx512
{
using namespace fastmath::avx512;

/** v shifted up by `by` lanes (1, 2 or 4), `fill` in the lanes it leaves. */
template <int by>
VANTOREL_AVX512 __m512d shift (__m512d v, __m512d fill)
{
    const __m512i from = _mm512_setr_epi64 (0, 1 - by, 2 - by, 3 - by, 4 - by, 5 - by, 6 - by, 7 - by);
    return _mm512_mask_permutexvar_pd (fill, (__mmask8) (0xff << by), from, v);
}

/** The last lane in every lane: the value a group carries into the next one. */
VANTOREL_AVX512 __m512d lastLane (__m512d v) { return _mm512_permutexvar_pd (set64 (7), v); }

/** A table of twelve bands in two registers. */
struct BandTable
{
    __m512d low, high;
};

VANTOREL_AVX512 BandTable bandTable (const double* table) { return {_mm512_loadu_pd (table), _mm512_maskz_loadu_pd (0x0f, table + 8)}; }

/** table[band] per lane; `index` holds the band in the low bits of each lane. */
VANTOREL_AVX512 __m512d lookUpBand (const BandTable& table, __m512i index) { return _mm512_permutex2var_pd (table.low, index, table.high); }

/** See kernelavx2::MaxPlusScan. */
struct MaxPlusScan
{
    __m512d free, carried;
};

/** `powers` holds a, a^2 and a^4 in its first, second and fourth entries. */
VANTOREL_AVX512 MaxPlusScan maxPlusScan (__m512d x, __m512d c, const double* powers)
{
    const __m512d none = set (-std::numeric_limits<double>::infinity());
    const __m512d zero = _mm512_setzero_pd();
    const __m512d a = set (powers[0]), aa = set (powers[1]), a4 = set (powers[3]);
    __m512d u = stdMax (x, _mm512_fmadd_pd (a, shift<1> (x, none), c));
    __m512d s = _mm512_fmadd_pd (a, shift<1> (c, zero), c);
    u = stdMax (u, _mm512_fmadd_pd (aa, shift<2> (u, none), s));
    s = _mm512_fmadd_pd (aa, shift<2> (s, zero), s);
    u = stdMax (u, _mm512_fmadd_pd (a4, shift<4> (u, none), s));
    s = _mm512_fmadd_pd (a4, shift<4> (s, zero), s);
    return {u, s};
}

/** Level in dB of eight frames (see kernelavx2::levelOf). */
VANTOREL_AVX512 __m512d levelOf (__m512d l, __m512d r, bool stereo, double inDb, __mmask8& beyond)
{
    __m512d m = cleanMagnitude (l);
    if (stereo)
        m = _mm512_max_pd (cleanMagnitude (r), m);
    const __m512d v = _mm512_fmadd_pd (log (m), set (20.0 / 2.302585092994046), set (inDb));
    beyond |= _mm512_mask_cmp_pd_mask (_mm512_cmp_pd_mask (absolute (v), set (5600.0), _CMP_GT_OQ), v,
                                       set (-std::numeric_limits<double>::infinity()), _CMP_NEQ_UQ);
    return v;
}

/** As kernelavx2::inputLevels, eight frames at a time. */
template <typename Sample>
VANTOREL_AVX512_PASS bool inputLevels (const Sample* left, const Sample* right, double* levels, int n, double inDb) noexcept
{
    const bool stereo = right != nullptr;
    __mmask8 beyond = 0;
    int j = 0;
    for (; j + 7 < n; j += 8)
        _mm512_storeu_pd (levels + j, levelOf (load8 (left + j), stereo ? load8 (right + j) : __m512d{}, stereo, inDb, beyond));
    if (j < n)
        _mm512_storeu_pd (levels + j,
                          levelOf (loadFirst (left + j, n - j), stereo ? loadFirst (right + j, n - j) : __m512d{}, stereo, inDb, beyond));
    return beyond == 0;
}

/** As kernelavx2::levelPass, eight frames at a time; false for a run with a level at a band edge. */
VANTOREL_AVX512_PASS inline bool levelPass (CompressorState& state, int n) noexcept
{
    const DerivedValues& dv = state.derived;
    RunScratch& scratch = state.scratch;
    const __m512d aPow = _mm512_loadu_pd (dv.levelPow), oneMinusA = set (1.0 - dv.levelCoeff);
    const __m512d s = set (dv.shape), ss = set (dv.shapePow[1]), s4 = set (dv.shapePow[3]), sPow = _mm512_loadu_pd (dv.shapePow);
    const __m512d oneMinusS = set (1.0 - dv.shape);
    const __m512d attack = set (dv.attack), kneeAttack = set (dv.kneeAttack);
    const __m512d zero = _mm512_setzero_pd(), one = set (1.0);
    const BandTable thresholds = bandTable (dv.bandThresholdDb), targets = bandTable (dv.bandTargetDb);

    __m512d u = set (state.levelDb), g = set (state.pinGainDb), y = set (state.previousTargetDb);
    __mmask8 atEdge = 0;
    for (int j = 0; j < n; j += 8)
    {
        // Level detector.
        const __m512d x0 = _mm512_loadu_pd (scratch.level + j);
        const MaxPlusScan level = maxPlusScan (x0, _mm512_mul_pd (oneMinusA, x0), dv.levelPow);
        u = stdMax (level.free, _mm512_fmadd_pd (aPow, lastLane (u), level.carried));

        // Band and band edges at once, as in the four-lane pass; t less its nearest whole
        // number in one instruction.
        const __m512d t = _mm512_min_pd (_mm512_max_pd (_mm512_fmadd_pd (u, set (1.0 / 3.0), set (12.0)), set (-8.25)), set (11.25));
        atEdge |= _mm512_cmp_pd_mask (absolute (_mm512_reduce_pd (t, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)),
                                      set (bandEdgeMarginDb / 3.0), _CMP_LT_OQ);
        const __m512d step = _mm512_roundscale_pd (t, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d band = _mm512_max_pd (step, _mm512_maskz_mov_pd (_mm512_cmp_pd_mask (u, set (-60.0), _CMP_GE_OQ), one));
        // The band in the low bits of each lane, through 2^52.
        const __m512i index = _mm512_castpd_si512 (_mm512_add_pd (band, set (4503599627370496.0)));
        const __m512d threshold = lookUpBand (thresholds, index);
        const __m512d target = lookUpBand (targets, index);

        // Pin gain: the linear scan.
        __m512d b = _mm512_mul_pd (oneMinusS, target);
        b = _mm512_fmadd_pd (s, shift<1> (b, zero), b);
        b = _mm512_fmadd_pd (ss, shift<2> (b, zero), b);
        b = _mm512_fmadd_pd (s4, shift<4> (b, zero), b);
        g = _mm512_fmadd_pd (sPow, lastLane (g), b);
        _mm512_storeu_pd (scratch.pinDb + j, g);

        _mm512_storeu_pd (scratch.threshold + j, threshold);
    }
    if (__builtin_expect (atEdge != 0, 0))
        return false;

    // Soft-knee 100:1 gain computer, a loop of its own (see the four-lane pass).
    for (int j = 0; j < n; j += 8)
    {
        const __m512d before = lastLane (y);
        const __m512d threshold = _mm512_loadu_pd (scratch.threshold + j);
        const __m512d x = flushNonNormal (_mm512_add_pd (_mm512_loadu_pd (scratch.level + j), _mm512_loadu_pd (scratch.pinDb + j)));
        const __m512d d = _mm512_sub_pd (x, threshold);
        const __m512d k = _mm512_add_pd (d, set (0.505));
        const __m512d yKnee = flushNonNormal (_mm512_fnmadd_pd (_mm512_mul_pd (k, k), set (0.99 / 2.02), x));
        const __m512d yAbove = flushNonNormal (_mm512_fmadd_pd (d, set (0.01), threshold));
        const __mmask8 below = _mm512_cmp_pd_mask (d, set (-0.505), _CMP_LT_OQ);
        const __mmask8 knee = _mm512_cmp_pd_mask (absolute (d), set (0.505), _CMP_LE_OQ);
        y = _mm512_mask_blend_pd (below, _mm512_mask_blend_pd (knee, yAbove, yKnee), x);
        const __mmask8 faster = _mm512_mask_cmp_pd_mask (knee, yKnee, shift<1> (y, before), _CMP_GE_OQ);
        _mm512_storeu_pd (scratch.reductionDb + j, _mm512_sub_pd (x, y));
        _mm512_storeu_pd (scratch.attackOf + j, _mm512_mask_blend_pd (faster, attack, kneeAttack));
    }
    const int last = (n - 1) & 7;
    state.levelDb = vantorel::flushSubnormal (laneOf (u, last));
    state.pinGainDb = vantorel::flushSubnormal (laneOf (g, last));
    state.previousTargetDb = laneOf (y, last);
    return true;
}

/** As kernelavx2::gainPass, eight frames at a time. */
template <typename Sample>
VANTOREL_AVX512_PASS void gainPass (CompressorState& state, Sample* left, Sample* right, int n) noexcept
{
    const DerivedValues& dv = state.derived;
    RunScratch& scratch = state.scratch;
    const __m512d rcPow = _mm512_loadu_pd (dv.releasePow), oneMinusRc = set (1.0 - dv.release);
    const __m512d zero = _mm512_setzero_pd(), one = set (1.0);
    const __m512d ioDb = set (dv.ioDb), nepersPerDb = set (2.302585092994046 / 20.0);

    // Only the values carried from group to group are flushed (see the four-lane pass).
    __m512d peak = set (vantorel::flushNonNormal (state.detectors[0].peakDb));
    __m512d smooth = set (vantorel::flushNonNormal (state.detectors[0].smoothDb));
    __m512d carriedPeak = peak, carriedSmooth = smooth;
    for (int j = 0; j < n; j += 8)
    {
        const __m512d r = _mm512_loadu_pd (scratch.reductionDb + j);
        const MaxPlusScan release = maxPlusScan (r, _mm512_mul_pd (oneMinusRc, r), dv.releasePow);
        peak = stdMax (release.free, _mm512_fmadd_pd (rcPow, carriedPeak, release.carried));
        carriedPeak = flushNonNormal (lastLane (peak));

        // Attack stage: the linear scan with a factor per frame.
        const __m512d att = _mm512_loadu_pd (scratch.attackOf + j);
        __m512d sum = _mm512_mul_pd (_mm512_sub_pd (one, att), peak);
        __m512d product = att;
        sum = _mm512_fmadd_pd (product, shift<1> (sum, zero), sum);
        product = _mm512_mul_pd (product, shift<1> (product, one));
        sum = _mm512_fmadd_pd (product, shift<2> (sum, zero), sum);
        product = _mm512_mul_pd (product, shift<2> (product, one));
        sum = _mm512_fmadd_pd (product, shift<4> (sum, zero), sum);
        product = _mm512_mul_pd (product, shift<4> (product, one));
        smooth = _mm512_fmadd_pd (product, carriedSmooth, sum);
        carriedSmooth = flushNonNormal (lastLane (smooth));

        _mm512_storeu_pd (scratch.gainDb[0] + j,
                          _mm512_sub_pd (_mm512_add_pd (ioDb, _mm512_loadu_pd (scratch.pinDb + j)), _mm512_max_pd (zero, smooth)));
    }

    for (int j = 0; j < n; j += 8)
    {
        const __m512d gain = expAnyRange (_mm512_mul_pd (_mm512_loadu_pd (scratch.gainDb[0] + j), nepersPerDb));
        if (__builtin_expect (j + 7 < n, 1))
        {
            store8 (left + j, _mm512_mul_pd (cleanValue (load8 (left + j)), gain));
            if (right != nullptr)
                store8 (right + j, _mm512_mul_pd (cleanValue (load8 (right + j)), gain));
        }
        else
        {
            storeFirst (left + j, _mm512_mul_pd (cleanValue (loadFirst (left + j, n - j)), gain), n - j);
            if (right != nullptr)
                storeFirst (right + j, _mm512_mul_pd (cleanValue (loadFirst (right + j, n - j)), gain), n - j);
        }
    }
    const int last = (n - 1) & 7;
    state.detectors[0] = {vantorel::flushNonNormal (laneOf (peak, last)), vantorel::flushNonNormal (laneOf (smooth, last))};
}

} // namespace vantorel::kernelavx512

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
