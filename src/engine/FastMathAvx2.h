#pragma once

// Four-lane logarithm, exponential and helpers for x86-64 processors with AVX2 and FMA, chosen
// at run time. The polynomials are split in two halves joined by fused multiply-adds, which
// halves their dependency chains; results stay within a few units in the last place of the
// two-lane code in FastMath.h.

#include "FastMath.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VANTOREL_HAS_AVX2_PATH 1
#include <immintrin.h>

/** A helper inlined into the four-lane passes. */
#define VANTOREL_AVX2 __attribute__ ((target ("avx2,fma"), always_inline)) inline
/** A four-lane pass: compiled for AVX2 and FMA whatever the build's baseline. */
#define VANTOREL_AVX2_PASS __attribute__ ((target ("avx2,fma")))

namespace vantorel::fastmath::avx2
{

/** Whether the four-lane passes run: the processor has AVX2 and FMA. Tests may switch it off to
    check the two-lane passes on the same machine. */
inline bool available = (__builtin_cpu_init(), __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"));

VANTOREL_AVX2 __m256d set (double v) { return _mm256_set1_pd (v); }
VANTOREL_AVX2 __m256i set64 (long long v) { return _mm256_set1_epi64x (v); }

/** All-ones in the first `count` lanes (1..4), for loads and stores that stop at the run's end. */
VANTOREL_AVX2 __m256i firstLanes (int count) { return _mm256_cmpgt_epi64 (set64 (count), _mm256_setr_epi64x (0, 1, 2, 3)); }

VANTOREL_AVX2 __m256d load4 (const double* p) { return _mm256_loadu_pd (p); }
VANTOREL_AVX2 __m256d load4 (const float* p) { return _mm256_cvtps_pd (_mm_loadu_ps (p)); }
VANTOREL_AVX2 __m256d loadFirst (const double* p, int count) { return _mm256_maskload_pd (p, firstLanes (count)); }
VANTOREL_AVX2 __m256d loadFirst (const float* p, int count)
{
    return _mm256_cvtps_pd (_mm_maskload_ps (p, _mm_cmpgt_epi32 (_mm_set1_epi32 (count), _mm_setr_epi32 (0, 1, 2, 3))));
}

VANTOREL_AVX2 void store4 (double* p, __m256d v) { _mm256_storeu_pd (p, v); }
VANTOREL_AVX2 void store4 (float* p, __m256d v) { _mm_storeu_ps (p, _mm256_cvtpd_ps (v)); }
VANTOREL_AVX2 void storeFirst (double* p, __m256d v, int count) { _mm256_maskstore_pd (p, firstLanes (count), v); }
VANTOREL_AVX2 void storeFirst (float* p, __m256d v, int count)
{
    _mm_maskstore_ps (p, _mm_cmpgt_epi32 (_mm_set1_epi32 (count), _mm_setr_epi32 (0, 1, 2, 3)), _mm256_cvtpd_ps (v));
}

VANTOREL_AVX2 __m256d absolute (__m256d x) { return _mm256_and_pd (x, _mm256_castsi256_pd (set64 (INT64_MAX))); }

/** |x| for finite x, 0 for infinities and NaN. */
VANTOREL_AVX2 __m256d cleanMagnitude (__m256d x)
{
    const __m256d a = absolute (x);
    return _mm256_and_pd (_mm256_cmp_pd (a, set (DBL_MAX), _CMP_LE_OQ), a);
}

/** x where finite, 0 for infinities and NaN. */
VANTOREL_AVX2 __m256d cleanValue (__m256d x) { return _mm256_and_pd (_mm256_cmp_pd (absolute (x), set (DBL_MAX), _CMP_LE_OQ), x); }

/** x where it is a normal number, else 0 (zero, subnormal, infinite, NaN): normal numbers are
    those whose exponent field plus one, ignoring the carry into the sign, is 2..2047. */
VANTOREL_AVX2 __m256d flushNonNormal (__m256d x)
{
    const __m256i exponentPlusOne = _mm256_and_si256 (_mm256_add_epi64 (_mm256_castpd_si256 (x), set64 (1LL << 52)), set64 (0x7ffLL << 52));
    return _mm256_and_pd (_mm256_castsi256_pd (_mm256_cmpgt_epi64 (exponentPlusOne, set64 (1LL << 52))), x);
}

/** std::max (a, b) lane by lane, NaN handling included: the instruction returns its second
    operand when either is NaN, std::max its first. */
VANTOREL_AVX2 __m256d stdMax (__m256d a, __m256d b) { return _mm256_max_pd (b, a); }

/** Where tables are read with lane indices in 64-bit lanes: scalar loads, which on the
    processors measured cost a third of a gather instruction. */
struct Indices
{
    std::int64_t i0, i1, i2, i3;
};

VANTOREL_AVX2 Indices indicesOf (__m256i index)
{
    const __m128i low = _mm256_castsi256_si128 (index), high = _mm256_extracti128_si256 (index, 1);
    return {_mm_cvtsi128_si64 (low), _mm_extract_epi64 (low, 1), _mm_cvtsi128_si64 (high), _mm_extract_epi64 (high, 1)};
}

VANTOREL_AVX2 __m256d lookUp (const double* table, const Indices& i)
{
    return _mm256_set_m128d (_mm_loadh_pd (_mm_load_sd (table + i.i2), table + i.i3),
                             _mm_loadh_pd (_mm_load_sd (table + i.i0), table + i.i1));
}

/** Natural logarithm as fastmath::log (same table and range; 0 gives minus infinity). */
VANTOREL_AVX2 __m256d log (__m256d m)
{
    const __m256i bits = _mm256_castpd_si256 (m);
    const __m256i exponent = _mm256_sub_epi64 (_mm256_srli_epi64 (bits, 52), set64 (1023)); // m is never negative
    const __m256d f =
        _mm256_castsi256_pd (_mm256_or_si256 (_mm256_and_si256 (bits, set64 (0x000fffffffffffffLL)), set64 (0x3ff0000000000000LL)));
    const __m256i index = _mm256_and_si256 (_mm256_srli_epi64 (bits, 45), set64 (Tables::logSize - 1));
    const __m256d e = _mm256_sub_pd (_mm256_castsi256_pd (_mm256_add_epi64 (exponent, set64 (0x4330000000000000LL + 2048))),
                                     set (4503599627370496.0 + 2048.0));

    const Indices i = indicesOf (index);
    const __m256d r = _mm256_fmsub_pd (f, lookUp (tables.inverse, i), set (1.0));
    const __m256d r2 = _mm256_mul_pd (r, r);
    // ln(1 + r) = r + r^2 ((-1/2 + r/3) + r^2 ((-1/4 + r/5) - r^2/6)), the halves side by side.
    const __m256d low = _mm256_fmadd_pd (r, set (1.0 / 3.0), set (-1.0 / 2.0));
    const __m256d high = _mm256_fmadd_pd (r2, set (-1.0 / 6.0), _mm256_fmadd_pd (r, set (1.0 / 5.0), set (-1.0 / 4.0)));
    const __m256d p = _mm256_fmadd_pd (_mm256_fmadd_pd (r2, high, low), r2, r);
    const __m256d logC = lookUp (tables.logInverse, i);
    const __m256d result = _mm256_fmadd_pd (e, set (ln2Hi), _mm256_add_pd (logC, _mm256_fmadd_pd (e, set (ln2Lo), p)));

    const __m256d zero = _mm256_cmp_pd (m, _mm256_setzero_pd(), _CMP_EQ_OQ);
    return _mm256_blendv_pd (result, set (-std::numeric_limits<double>::infinity()), zero);
}

/** e^y for |y| < 700, as fastmath::exp. */
VANTOREL_AVX2 __m256d exp (__m256d y)
{
    constexpr double bias = 6755399441055744.0;
    constexpr double scale = Tables::expSize / 0.6931471805599453;
    const __m256d biased = _mm256_fmadd_pd (y, set (scale), set (bias));
    const __m256d n = _mm256_sub_pd (biased, set (bias));
    const __m256d r = _mm256_fnmadd_pd (n, set (ln2Lo / Tables::expSize), _mm256_fnmadd_pd (n, set (ln2Hi / Tables::expSize), y));

    const __m256i ni = _mm256_sub_epi64 (_mm256_castpd_si256 (biased), _mm256_castpd_si256 (set (bias)));
    const __m256i j = _mm256_and_si256 (ni, set64 (Tables::expSize - 1));
    const __m256i twoToK = _mm256_slli_epi64 (_mm256_sub_epi64 (ni, j), 46);

    // e^r - 1 = r + r^2 ((1/2 + r/6) + r^2 (1/24 + r/120)), the halves side by side.
    const __m256d r2 = _mm256_mul_pd (r, r);
    const __m256d low = _mm256_fmadd_pd (r, set (1.0 / 6.0), set (0.5));
    const __m256d high = _mm256_fmadd_pd (r, set (1.0 / 120.0), set (1.0 / 24.0));
    const __m256d p = _mm256_fmadd_pd (_mm256_fmadd_pd (r2, high, low), r2, r);
    const __m256d t = lookUp (tables.exp2, indicesOf (j));
    return _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_castpd_si256 (_mm256_fmadd_pd (t, p, t)), twoToK));
}

/** e^y lane by lane, the library function where some |y| reaches 700 (rare: a gain beyond
    ±6000 dB). */
VANTOREL_AVX2 __m256d expAnyRange (__m256d y)
{
    if (__builtin_expect (_mm256_movemask_pd (_mm256_cmp_pd (absolute (y), set (700.0), _CMP_LT_OQ)) == 0xf, 1))
        return exp (y);
    double lanes[4]; // unaligned: MinGW does not align the stack to 32 bytes
    _mm256_storeu_pd (lanes, y);
    for (double& v : lanes)
        v = std::exp (v);
    return _mm256_loadu_pd (lanes);
}

/** In place, the first n - n % 4 values: dB to factor. Returns that count. */
VANTOREL_AVX2_PASS inline int dbToGains (double* gain, int n) noexcept
{
    const __m256d nepersPerDb = set (2.302585092994046 / 20.0);
    int j = 0;
    for (; j + 3 < n; j += 4)
        _mm256_storeu_pd (gain + j, expAnyRange (_mm256_mul_pd (_mm256_loadu_pd (gain + j), nepersPerDb)));
    return j;
}

/** samples *= gain for the first n - n % 4 samples, non-finite samples becoming 0. */
template <typename Sample>
VANTOREL_AVX2_PASS int applyGains (Sample* samples, const double* gain, int n) noexcept
{
    int j = 0;
    for (; j + 3 < n; j += 4)
        store4 (samples + j, _mm256_mul_pd (cleanValue (load4 (samples + j)), _mm256_loadu_pd (gain + j)));
    return j;
}

} // namespace vantorel::fastmath::avx2

#endif
