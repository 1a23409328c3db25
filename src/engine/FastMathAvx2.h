#pragma once

// Four-lane versions of the level and gain passes for x86-64 processors with AVX2, chosen at
// run time. Same operations in the same order as the two-lane code in FastMath.h (no fused
// multiply-add), so both give identical results.

#include "FastMath.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VANTOREL_HAS_AVX2_PATH 1
#include <immintrin.h>

namespace vantorel::fastmath::avx2
{

/** Whether the four-lane passes run: the processor has AVX2. Tests may switch it off to check the
    two-lane passes on the same machine. */
inline bool available = __builtin_cpu_supports ("avx2");

#define VANTOREL_AVX2 __attribute__ ((target ("avx2"), always_inline)) inline

VANTOREL_AVX2 __m256d set (double v) { return _mm256_set1_pd (v); }
VANTOREL_AVX2 __m256i set64 (long long v) { return _mm256_set1_epi64x (v); }

VANTOREL_AVX2 __m256d load4 (const double* p) { return _mm256_loadu_pd (p); }
VANTOREL_AVX2 __m256d load4 (const float* p) { return _mm256_cvtps_pd (_mm_loadu_ps (p)); }

VANTOREL_AVX2 __m256d absolute (__m256d x) { return _mm256_and_pd (x, _mm256_castsi256_pd (set64 (INT64_MAX))); }

/** |x| for finite x, 0 for infinities and NaN. */
VANTOREL_AVX2 __m256d cleanMagnitude (__m256d x)
{
    const __m256d a = absolute (x);
    return _mm256_and_pd (_mm256_cmp_pd (a, set (DBL_MAX), _CMP_LE_OQ), a);
}

VANTOREL_AVX2 __m256d log (__m256d m)
{
    const __m256i bits = _mm256_castpd_si256 (m);
    const __m256i exponent = _mm256_sub_epi64 (_mm256_and_si256 (_mm256_srli_epi64 (bits, 52), set64 (0x7ff)), set64 (1023));
    const __m256d f =
        _mm256_castsi256_pd (_mm256_or_si256 (_mm256_and_si256 (bits, set64 (0x000fffffffffffffLL)), set64 (0x3ff0000000000000LL)));
    const __m256i index = _mm256_and_si256 (_mm256_srli_epi64 (bits, 45), set64 (Tables::logSize - 1));
    const __m256d e = _mm256_sub_pd (_mm256_castsi256_pd (_mm256_add_epi64 (exponent, set64 (0x4330000000000000LL + 2048))),
                                     set (4503599627370496.0 + 2048.0));

    const __m256d r = _mm256_sub_pd (_mm256_mul_pd (f, _mm256_i64gather_pd (tables.inverse, index, 8)), set (1.0));
    __m256d p = set (-1.0 / 6.0);
    p = _mm256_add_pd (_mm256_mul_pd (p, r), set (1.0 / 5.0));
    p = _mm256_add_pd (_mm256_mul_pd (p, r), set (-1.0 / 4.0));
    p = _mm256_add_pd (_mm256_mul_pd (p, r), set (1.0 / 3.0));
    p = _mm256_add_pd (_mm256_mul_pd (p, r), set (-1.0 / 2.0));
    p = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (p, r), r), r);
    const __m256d logC = _mm256_i64gather_pd (tables.logInverse, index, 8);
    const __m256d result =
        _mm256_add_pd (_mm256_mul_pd (e, set (ln2Hi)), _mm256_add_pd (logC, _mm256_add_pd (_mm256_mul_pd (e, set (ln2Lo)), p)));

    const __m256d zero = _mm256_cmp_pd (m, _mm256_setzero_pd(), _CMP_EQ_OQ);
    return _mm256_blendv_pd (result, set (-std::numeric_limits<double>::infinity()), zero);
}

VANTOREL_AVX2 __m256d exp (__m256d y)
{
    constexpr double bias = 6755399441055744.0;
    constexpr double scale = Tables::expSize / 0.6931471805599453;
    const __m256d biased = _mm256_add_pd (_mm256_mul_pd (y, set (scale)), set (bias));
    const __m256d n = _mm256_sub_pd (biased, set (bias));
    const __m256d r = _mm256_sub_pd (_mm256_sub_pd (y, _mm256_mul_pd (n, set (ln2Hi / Tables::expSize))),
                                     _mm256_mul_pd (n, set (ln2Lo / Tables::expSize)));

    const __m256i ni = _mm256_sub_epi64 (_mm256_castpd_si256 (biased), _mm256_castpd_si256 (set (bias)));
    const __m256i j = _mm256_and_si256 (ni, set64 (Tables::expSize - 1));
    const __m256i twoToK = _mm256_slli_epi64 (_mm256_sub_epi64 (ni, j), 46);

    __m256d p = set (1.0 / 120.0);
    p = _mm256_add_pd (_mm256_mul_pd (p, r), set (1.0 / 24.0));
    p = _mm256_add_pd (_mm256_mul_pd (p, r), set (1.0 / 6.0));
    p = _mm256_add_pd (_mm256_mul_pd (p, r), set (0.5));
    p = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (p, r), r), r);
    const __m256d t = _mm256_i64gather_pd (tables.exp2, j, 8);
    return _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_castpd_si256 (_mm256_add_pd (t, _mm256_mul_pd (t, p))), twoToK));
}

/** Input levels in dB for the first n - n % 4 frames; returns that count and whether every
    level was within ±5600 dB or silent. */
template <typename Sample>
__attribute__ ((target ("avx2"))) int inputLevels (const Sample* left, const Sample* right, double* levels, int n, double inDb,
                                                   bool& inRange) noexcept
{
    const __m256d dbPerNeper = set (20.0 / 2.302585092994046);
    __m256d outOfRange = _mm256_setzero_pd();
    int j = 0;
    for (; j + 3 < n; j += 4)
    {
        __m256d m = cleanMagnitude (load4 (left + j));
        if (right != nullptr)
        {
            const __m256d b = cleanMagnitude (load4 (right + j));
            m = _mm256_blendv_pd (m, b, _mm256_cmp_pd (b, m, _CMP_GT_OQ));
        }
        const __m256d v = _mm256_add_pd (_mm256_mul_pd (log (m), dbPerNeper), set (inDb));
        const __m256d beyond = _mm256_and_pd (_mm256_cmp_pd (absolute (v), set (5600.0), _CMP_GT_OQ),
                                              _mm256_cmp_pd (v, set (-std::numeric_limits<double>::infinity()), _CMP_NEQ_UQ));
        outOfRange = _mm256_or_pd (outOfRange, beyond);
        _mm256_storeu_pd (levels + j, v);
    }
    inRange = _mm256_movemask_pd (outOfRange) == 0;
    return j;
}

/** In place, the first n - n % 4 values: dB to factor, |dB| * ln10/20 below 700 (else the
    library function). Returns that count. */
__attribute__ ((target ("avx2"))) inline int dbToGains (double* gain, int n) noexcept
{
    const __m256d nepersPerDb = set (2.302585092994046 / 20.0);
    int j = 0;
    for (; j + 3 < n; j += 4)
    {
        const __m256d y = _mm256_mul_pd (_mm256_loadu_pd (gain + j), nepersPerDb);
        if (__builtin_expect (_mm256_movemask_pd (_mm256_cmp_pd (absolute (y), set (700.0), _CMP_LT_OQ)) == 0xf, 1))
        {
            _mm256_storeu_pd (gain + j, exp (y));
        }
        else
        {
            alignas (32) double lanes[4];
            _mm256_store_pd (lanes, y);
            for (int k = 0; k < 4; ++k)
                gain[j + k] = std::exp (lanes[k]);
        }
    }
    return j;
}

VANTOREL_AVX2 __m256d flushNonNormal (__m256d x)
{
    const __m256d a = absolute (x);
    return _mm256_and_pd (_mm256_and_pd (_mm256_cmp_pd (a, set (DBL_MIN), _CMP_GE_OQ), _mm256_cmp_pd (a, set (DBL_MAX), _CMP_LE_OQ)), x);
}

/** The soft-knee gain computer for the first n - n % 4 frames (see BlockKernel::passes):
    reduction and attack coefficient per frame from level, pin gain and threshold. `previous`
    is the computer's output before the first frame and is updated. Returns the frame count. */
__attribute__ ((target ("avx2"))) inline int gainComputer (const double* level, const double* pinDb, const double* threshold,
                                                           double* reduction, double* attackOf, int n, double attack, double kneeAttack,
                                                           double& previous) noexcept
{
    __m256d before = set (previous);
    int j = 0;
    for (; j + 3 < n; j += 4)
    {
        const __m256d x = flushNonNormal (_mm256_add_pd (_mm256_loadu_pd (level + j), _mm256_loadu_pd (pinDb + j)));
        const __m256d t = _mm256_loadu_pd (threshold + j);
        const __m256d d = _mm256_sub_pd (x, t);
        const __m256d k = _mm256_add_pd (d, set (0.505));
        const __m256d yKnee = flushNonNormal (_mm256_sub_pd (x, _mm256_mul_pd (_mm256_mul_pd (k, k), set (0.99 / 2.02))));
        const __m256d yAbove = flushNonNormal (_mm256_add_pd (t, _mm256_mul_pd (d, set (0.01))));
        const __m256d twoD = _mm256_mul_pd (set (2.0), d);
        const __m256d below = _mm256_cmp_pd (twoD, set (-1.01), _CMP_LT_OQ);
        const __m256d knee = _mm256_cmp_pd (absolute (twoD), set (1.01), _CMP_LE_OQ);
        const __m256d y = _mm256_blendv_pd (_mm256_blendv_pd (yAbove, yKnee, knee), x, below);
        // The previous frame's output for each lane: the last lane of the group before, then y shifted.
        const __m256d shifted = _mm256_blend_pd (_mm256_permute4x64_pd (y, _MM_SHUFFLE (2, 1, 0, 0)), before, 0x1);
        const __m256d faster = _mm256_and_pd (knee, _mm256_cmp_pd (yKnee, shifted, _CMP_GE_OQ));
        const __m256d att = _mm256_blendv_pd (set (attack), set (kneeAttack), faster);
        before = _mm256_permute4x64_pd (y, _MM_SHUFFLE (3, 3, 3, 3));
        _mm256_storeu_pd (reduction + j, _mm256_sub_pd (x, y));
        _mm256_storeu_pd (attackOf + j, att);
    }
    previous = _mm256_cvtsd_f64 (before);
    return j;
}

/** samples *= gain for the first n - n % 4 samples, non-finite samples becoming 0. */
VANTOREL_AVX2 void store4 (double* p, __m256d v) { _mm256_storeu_pd (p, v); }
VANTOREL_AVX2 void store4 (float* p, __m256d v) { _mm_storeu_ps (p, _mm256_cvtpd_ps (v)); }

template <typename Sample>
__attribute__ ((target ("avx2"))) int applyGains (Sample* samples, const double* gain, int n) noexcept
{
    int j = 0;
    for (; j + 3 < n; j += 4)
    {
        const __m256d x = load4 (samples + j);
        const __m256d clean = _mm256_and_pd (_mm256_cmp_pd (absolute (x), set (DBL_MAX), _CMP_LE_OQ), x);
        store4 (samples + j, _mm256_mul_pd (clean, _mm256_loadu_pd (gain + j)));
    }
    return j;
}

#undef VANTOREL_AVX2

} // namespace vantorel::fastmath::avx2

#endif
