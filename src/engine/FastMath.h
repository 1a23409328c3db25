#pragma once

// Block-wise logarithm and exponential in double precision, two lanes at a time through the
// compiler's portable vector types (SSE2 on x86-64, NEON on ARM). Relative error stays near
// 1e-16; IEEE semantics are untouched (no fast-math), and the special inputs are handled
// explicitly below.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorel::fastmath
{

using f64x2 = double __attribute__ ((vector_size (16)));
using i64x2 = std::int64_t __attribute__ ((vector_size (16)));

inline constexpr double ln2Hi = 6.93147180369123816490e-01; // ln 2 with trailing zero bits, so n * ln2Hi is exact
inline constexpr double ln2Lo = 1.90821492927058770002e-10; // ln 2 - ln2Hi

inline f64x2 splat (double v) noexcept { return f64x2{v, v}; }
inline i64x2 splat64 (std::int64_t v) noexcept { return i64x2{v, v}; }

/** Lane-wise `mask ? yes : no` for all-ones / all-zeros masks, as plain bit operations. GCC
    turns the same expression in vector types into a conditional that SSE2 lacks for 64-bit
    lanes and takes apart into scalar moves, so on x86 the bit operations are spelled out. */
inline f64x2 select (i64x2 mask, f64x2 yes, f64x2 no) noexcept
{
#if defined(__SSE2__)
    const __m128d m = _mm_castsi128_pd ((__m128i) mask);
    return (f64x2) _mm_or_pd (_mm_and_pd (m, (__m128d) yes), _mm_andnot_pd (m, (__m128d) no));
#else
    return (f64x2) (((i64x2) yes & mask) | ((i64x2) no & ~mask));
#endif
}

/** Lane-wise and / or of two masks, kept as bit operations for the same reason. */
inline i64x2 maskAnd (i64x2 a, i64x2 b) noexcept
{
#if defined(__SSE2__)
    return (i64x2) _mm_and_si128 ((__m128i) a, (__m128i) b);
#else
    return a & b;
#endif
}

inline i64x2 maskOr (i64x2 a, i64x2 b) noexcept
{
#if defined(__SSE2__)
    return (i64x2) _mm_or_si128 ((__m128i) a, (__m128i) b);
#else
    return a | b;
#endif
}

/** Lane-wise maximum and minimum of numbers (no NaN): one instruction each on x86 and ARM. */
inline f64x2 max (f64x2 a, f64x2 b) noexcept
{
#if defined(__SSE2__)
    return (f64x2) _mm_max_pd ((__m128d) a, (__m128d) b);
#else
    return a > b ? a : b;
#endif
}

inline f64x2 min (f64x2 a, f64x2 b) noexcept
{
#if defined(__SSE2__)
    return (f64x2) _mm_min_pd ((__m128d) a, (__m128d) b);
#else
    return a < b ? a : b;
#endif
}

template <typename Sample>
inline f64x2 load2 (const Sample* p) noexcept
{
    return f64x2{(double) p[0], (double) p[1]};
}

/** |x| for finite x, 0 for infinities and NaN. */
inline f64x2 cleanMagnitude (f64x2 x) noexcept
{
    const f64x2 a = (f64x2) ((i64x2) x & splat64 (INT64_MAX));
    return select ((i64x2) (a <= splat (DBL_MAX)), a, splat (0.0));
}

/** x where finite, 0 for infinities and NaN. */
inline f64x2 cleanValue (f64x2 x) noexcept
{
    const f64x2 a = (f64x2) ((i64x2) x & splat64 (INT64_MAX));
    return select ((i64x2) (a <= splat (DBL_MAX)), x, splat (0.0));
}

/** x where it is a normal number, else 0 (zero, subnormal, infinite, NaN). */
inline f64x2 flushNonNormal (f64x2 x) noexcept
{
    const f64x2 a = (f64x2) ((i64x2) x & splat64 (INT64_MAX));
    return select (maskAnd ((i64x2) (a >= splat (DBL_MIN)), (i64x2) (a <= splat (DBL_MAX))), x, splat (0.0));
}

/** Tables for the logarithm and the exponential, filled once when the code is loaded. */
struct Tables
{
    static constexpr int logSize = 128, expSize = 64;
    double inverse[logSize];    ///< 1 / c for c = 1 + (i + 0.5) / 128, rounded
    double logInverse[logSize]; ///< -ln of that rounded inverse
    double exp2[expSize];       ///< 2^(j / 64)

    Tables() noexcept
    {
        for (int i = 0; i < logSize; ++i)
        {
            inverse[i] = 1.0 / (1.0 + (i + 0.5) / logSize);
            logInverse[i] = -std::log (inverse[i]);
        }
        for (int j = 0; j < expSize; ++j)
            exp2[j] = std::exp2 (j / (double) expSize);
    }
};

inline const Tables tables;

/** Natural logarithm of positive normal numbers; 0 gives minus infinity. Subnormal inputs give
    a value near -709.1 (their exponent field reads as the smallest one): callers that care
    treat anything below -700 as needing the exact library function.
    m = 2^e f, f in [1, 2); f = c (1 + r) with c from 128 table points, |r| < 1/256, and ln(1 + r)
    to r^6 (remainder below 2e-18). */
inline f64x2 log (f64x2 m) noexcept
{
    using u64x2 = std::uint64_t __attribute__ ((vector_size (16)));
    const u64x2 bits = (u64x2) m;
    const i64x2 exponent = (i64x2) ((bits >> 52) & (u64x2) splat64 (0x7ff)) - splat64 (1023);
    const f64x2 f = (f64x2) ((bits & (u64x2) splat64 (0x000fffffffffffffLL)) | (u64x2) splat64 (0x3ff0000000000000LL));
    const u64x2 index = (bits >> 45) & (u64x2) splat64 (Tables::logSize - 1);

    // Exponent to double without a 64-bit integer conversion: place it in the mantissa of 2^52.
    const f64x2 e = (f64x2) (exponent + splat64 (0x4330000000000000LL + 2048)) - splat (4503599627370496.0 + 2048.0);

    const f64x2 r = f * f64x2{tables.inverse[index[0]], tables.inverse[index[1]]} - splat (1.0); // exact subtraction
    f64x2 p = splat (-1.0 / 6.0);
    p = p * r + splat (1.0 / 5.0);
    p = p * r + splat (-1.0 / 4.0);
    p = p * r + splat (1.0 / 3.0);
    p = p * r + splat (-1.0 / 2.0);
    p = p * r * r + r;
    const f64x2 logC = f64x2{tables.logInverse[index[0]], tables.logInverse[index[1]]};
    const f64x2 result = e * splat (ln2Hi) + (logC + (e * splat (ln2Lo) + p));

    return select ((i64x2) (m == splat (0.0)), splat (-std::numeric_limits<double>::infinity()), result);
}

/** e^y for |y| < 700; outside that range the caller uses the library function.
    y = (64 k + j) ln2 / 64 + r with |r| <= ln2 / 128; e^y = 2^k 2^(j/64) e^r, e^r to r^5
    (remainder below 4e-17). */
inline f64x2 exp (f64x2 y) noexcept
{
    constexpr double bias = 6755399441055744.0; // 2^52 + 2^51: adding it rounds to an integer exactly
    constexpr double scale = Tables::expSize / 0.6931471805599453;
    const f64x2 biased = y * splat (scale) + splat (bias);
    const f64x2 n = biased - splat (bias);
    const f64x2 r = (y - n * splat (ln2Hi / Tables::expSize)) - n * splat (ln2Lo / Tables::expSize);

    const i64x2 ni = (i64x2) biased - (i64x2) splat (bias);
    const i64x2 j = ni & splat64 (Tables::expSize - 1);
    const i64x2 twoToK = (ni - j) << 46; // k = (n - j) / 64, placed in the exponent field (<< 52)

    f64x2 p = splat (1.0 / 120.0);
    p = p * r + splat (1.0 / 24.0);
    p = p * r + splat (1.0 / 6.0);
    p = p * r + splat (0.5);
    p = p * r * r + r;
    const f64x2 t = f64x2{tables.exp2[j[0]], tables.exp2[j[1]]};
    return (f64x2) ((i64x2) (t + t * p) + twoToK);
}

} // namespace vantorel::fastmath
