#pragma once

// Eight-lane logarithm, exponential and helpers for x86-64 processors with AVX-512 (F, DQ and
// VL), chosen at run time like the four-lane code in FastMathAvx2.h. Tables small enough for
// registers and longer polynomials; results within a few units in the last place of it.

#include "FastMathAvx2.h"

#if VANTOREL_HAS_AVX2_PATH
#define VANTOREL_HAS_AVX512_PATH 1

#define VANTOREL_AVX512_TARGET "avx512f,avx512dq,avx512vl,avx2,fma"
/** A helper inlined into the eight-lane passes. */
#define VANTOREL_AVX512 __attribute__ ((target (VANTOREL_AVX512_TARGET), always_inline)) inline
/** An eight-lane pass: compiled for AVX-512 whatever the build's baseline. */
#define VANTOREL_AVX512_PASS __attribute__ ((target (VANTOREL_AVX512_TARGET)))

// GCC 12 warns of the intrinsics' own deliberately undefined operands once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace vantorel::fastmath::avx512
{

/** Whether the eight-lane passes run: the processor has AVX-512 F, DQ and VL besides AVX2 and
    FMA, and VBMI as well. The last is no instruction the passes use: it tells apart the first
    server processors with AVX-512, which lower the clock of the whole core for a while after
    such work, and there the four-lane passes serve the host better. Tests may switch it off to
    check the narrower passes on the same machine. */
inline bool available = (__builtin_cpu_init(), __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") &&
                                                   __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512vbmi") &&
                                                   __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"));

VANTOREL_AVX512 __m512d set (double v) { return _mm512_set1_pd (v); }
VANTOREL_AVX512 __m512i set64 (long long v) { return _mm512_set1_epi64 (v); }

/** The first `count` lanes (1..8). */
VANTOREL_AVX512 __mmask8 firstLanes (int count) { return (__mmask8) ((1u << count) - 1u); }

VANTOREL_AVX512 __m512d load8 (const double* p) { return _mm512_loadu_pd (p); }
VANTOREL_AVX512 __m512d load8 (const float* p) { return _mm512_cvtps_pd (_mm256_loadu_ps (p)); }
VANTOREL_AVX512 __m512d loadFirst (const double* p, int count) { return _mm512_maskz_loadu_pd (firstLanes (count), p); }
VANTOREL_AVX512 __m512d loadFirst (const float* p, int count) { return _mm512_cvtps_pd (_mm256_maskz_loadu_ps (firstLanes (count), p)); }

VANTOREL_AVX512 void store8 (double* p, __m512d v) { _mm512_storeu_pd (p, v); }
VANTOREL_AVX512 void store8 (float* p, __m512d v) { _mm256_storeu_ps (p, _mm512_cvtpd_ps (v)); }
VANTOREL_AVX512 void storeFirst (double* p, __m512d v, int count) { _mm512_mask_storeu_pd (p, firstLanes (count), v); }
VANTOREL_AVX512 void storeFirst (float* p, __m512d v, int count) { _mm256_mask_storeu_ps (p, firstLanes (count), _mm512_cvtpd_ps (v)); }

VANTOREL_AVX512 __m512d absolute (__m512d x) { return _mm512_abs_pd (x); }

/** Lanes whose value is infinite or NaN, by the processor's classification. */
VANTOREL_AVX512 __mmask8 nonFinite (__m512d x) { return _mm512_fpclass_pd_mask (x, 0x99); }

/** |x| for finite x, 0 for infinities and NaN. */
VANTOREL_AVX512 __m512d cleanMagnitude (__m512d x) { return _mm512_mask_mov_pd (absolute (x), nonFinite (x), _mm512_setzero_pd()); }

/** x where finite, 0 for infinities and NaN. */
VANTOREL_AVX512 __m512d cleanValue (__m512d x) { return _mm512_mask_mov_pd (x, nonFinite (x), _mm512_setzero_pd()); }

/** x where it is a normal number, else 0 (zero, subnormal, infinite, NaN): one classification and
    one masked move, the shortest step a carried value's chain can take. */
VANTOREL_AVX512 __m512d flushNonNormal (__m512d x) { return _mm512_mask_mov_pd (x, _mm512_fpclass_pd_mask (x, 0xbf), _mm512_setzero_pd()); }

/** std::max (a, b) lane by lane, NaN handling included (see avx2::stdMax). */
VANTOREL_AVX512 __m512d stdMax (__m512d a, __m512d b) { return _mm512_max_pd (b, a); }

/** Tables of sixteen entries, which a two-register permute reads: on the processors measured a
    gather from the larger tables costs several times more. Filled once when the code is loaded. */
struct RegisterTables
{
    static constexpr int size = 16;
    double inverse[size];    ///< 1 / c for c = 1 + (i + 0.5) / 16, rounded
    double logInverse[size]; ///< -ln of that rounded inverse
    double exp2[size];       ///< 2^(j / 16)

    RegisterTables() noexcept
    {
        for (int i = 0; i < size; ++i)
        {
            inverse[i] = 1.0 / (1.0 + (i + 0.5) / size);
            logInverse[i] = -std::log (inverse[i]);
            exp2[i] = std::exp2 (i / (double) size);
        }
    }
};

inline const RegisterTables registerTables;

/** table[index & 15] per lane. */
VANTOREL_AVX512 __m512d lookUp16 (const double* table, __m512i index)
{
    return _mm512_permutex2var_pd (_mm512_loadu_pd (table), index, _mm512_loadu_pd (table + 8));
}

/** Natural logarithm as avx2::log, from sixteen table points: f = c (1 + r) with |r| < 1/32 and
    ln(1 + r) to r^9 (remainder below 1e-16), the polynomial in four pairs joined by powers of r. */
VANTOREL_AVX512 __m512d log (__m512d m)
{
    const __m512i bits = _mm512_castpd_si512 (m);
    const __m512i exponent = _mm512_sub_epi64 (_mm512_srli_epi64 (bits, 52), set64 (1023)); // m is never negative
    const __m512d f =
        _mm512_castsi512_pd (_mm512_or_si512 (_mm512_and_si512 (bits, set64 (0x000fffffffffffffLL)), set64 (0x3ff0000000000000LL)));
    const __m512i index = _mm512_srli_epi64 (bits, 48); // the permutes read the low four bits alone
    const __m512d e = _mm512_sub_pd (_mm512_castsi512_pd (_mm512_add_epi64 (exponent, set64 (0x4330000000000000LL + 2048))),
                                     set (4503599627370496.0 + 2048.0));

    const __m512d r = _mm512_fmsub_pd (f, lookUp16 (registerTables.inverse, index), set (1.0));
    const __m512d r2 = _mm512_mul_pd (r, r);
    const __m512d r4 = _mm512_mul_pd (r2, r2);
    const __m512d a = _mm512_fmadd_pd (r, set (1.0 / 3.0), set (-1.0 / 2.0));
    const __m512d b = _mm512_fmadd_pd (r, set (1.0 / 5.0), set (-1.0 / 4.0));
    const __m512d c = _mm512_fmadd_pd (r, set (1.0 / 7.0), set (-1.0 / 6.0));
    const __m512d d = _mm512_fmadd_pd (r, set (1.0 / 9.0), set (-1.0 / 8.0));
    const __m512d q = _mm512_fmadd_pd (r4, _mm512_fmadd_pd (r2, d, c), _mm512_fmadd_pd (r2, b, a));
    const __m512d p = _mm512_fmadd_pd (q, r2, r);
    const __m512d logC = lookUp16 (registerTables.logInverse, index);
    const __m512d result = _mm512_fmadd_pd (e, set (ln2Hi), _mm512_add_pd (logC, _mm512_fmadd_pd (e, set (ln2Lo), p)));

    return _mm512_mask_mov_pd (result, _mm512_cmp_pd_mask (m, _mm512_setzero_pd(), _CMP_EQ_OQ),
                               set (-std::numeric_limits<double>::infinity()));
}

/** e^y for |y| < 700, as avx2::exp from sixteen table points: y = (16 k + j) ln2 / 16 + r with
    |r| <= ln2 / 32, e^r to r^7 (remainder below 2e-18). */
VANTOREL_AVX512 __m512d exp (__m512d y)
{
    constexpr double bias = 6755399441055744.0;
    constexpr int size = RegisterTables::size;
    constexpr double scale = size / 0.6931471805599453;
    const __m512d biased = _mm512_fmadd_pd (y, set (scale), set (bias));
    const __m512d n = _mm512_sub_pd (biased, set (bias));
    const __m512d r = _mm512_fnmadd_pd (n, set (ln2Lo / size), _mm512_fnmadd_pd (n, set (ln2Hi / size), y));

    const __m512i ni = _mm512_sub_epi64 (_mm512_castpd_si512 (biased), _mm512_castpd_si512 (set (bias)));
    const __m512i j = _mm512_and_si512 (ni, set64 (size - 1));
    const __m512i twoToK = _mm512_slli_epi64 (_mm512_sub_epi64 (ni, j), 48); // k = (n - j) / 16, placed at bit 52

    const __m512d r2 = _mm512_mul_pd (r, r);
    const __m512d r4 = _mm512_mul_pd (r2, r2);
    const __m512d a = _mm512_fmadd_pd (r, set (1.0 / 6.0), set (0.5));
    const __m512d b = _mm512_fmadd_pd (r, set (1.0 / 120.0), set (1.0 / 24.0));
    const __m512d c = _mm512_fmadd_pd (r, set (1.0 / 5040.0), set (1.0 / 720.0));
    const __m512d q = _mm512_fmadd_pd (r4, c, _mm512_fmadd_pd (r2, b, a));
    const __m512d p = _mm512_fmadd_pd (q, r2, r);
    const __m512d t = lookUp16 (registerTables.exp2, j);
    return _mm512_castsi512_pd (_mm512_add_epi64 (_mm512_castpd_si512 (_mm512_fmadd_pd (t, p, t)), twoToK));
}

/** One lane's value, by a permute: no array on the stack, whose 64-byte alignment neither
    MinGW nor the address sanitizer's stack frames give. */
VANTOREL_AVX512 double laneOf (__m512d v, int lane) { return _mm512_cvtsd_f64 (_mm512_permutexvar_pd (set64 (lane), v)); }

/** e^y lane by lane, the library function where some |y| reaches 700 (a gain beyond ±6000 dB). */
VANTOREL_AVX512 __m512d expAnyRange (__m512d y)
{
    if (__builtin_expect (_mm512_cmp_pd_mask (absolute (y), set (700.0), _CMP_LT_OQ) == 0xff, 1))
        return exp (y);
    __m512d out = y;
    for (int lane = 0; lane < 8; ++lane)
        out = _mm512_mask_mov_pd (out, (__mmask8) (1u << lane), set (std::exp (laneOf (y, lane))));
    return out;
}

} // namespace vantorel::fastmath::avx512

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
