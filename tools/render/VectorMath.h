#pragma once

#include <cstdint>
#include <cstring>

/** Four floats side by side in the portable vector types of GCC and Clang (SSE2 on x86-64, NEON
    on arm64, plain code elsewhere), and the few loops over them that the renderer's meters and
    limiter run on every sample. The compilers leave a running std::max unvectorised, since its
    order matters for NaN; audio here holds none, and these give the same values. */
namespace vectormath
{
using Floats = float __attribute__ ((vector_size (16)));
using Bits = std::int32_t __attribute__ ((vector_size (16)));
constexpr int lanes = 4;

inline Floats load (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store (float* p, Floats v) noexcept { std::memcpy (p, &v, sizeof v); }

inline Floats magnitude (Floats v) noexcept { return (Floats) ((Bits) v & 0x7fffffff); }

inline Floats larger (Floats a, Floats b) noexcept
{
    const Bits aIsLarger = a > b;
    return (Floats) (((Bits) a & aIsLarger) | ((Bits) b & ~aIsLarger));
}

inline Floats smaller (Floats a, Floats b) noexcept
{
    const Bits aIsSmaller = a < b;
    return (Floats) (((Bits) a & aIsSmaller) | ((Bits) b & ~aIsSmaller));
}

inline float largestLane (Floats v) noexcept
{
    float m = v[0];
    for (int i = 1; i < lanes; ++i)
        m = m < v[i] ? v[i] : m;
    return m;
}

/** The largest magnitude of x[0 .. n - 1]; 0 for none. */
inline float loudestOf (const float* x, int n) noexcept
{
    Floats a{}, b{};
    int i = 0;
    for (; i + 2 * lanes <= n; i += 2 * lanes)
    {
        a = larger (a, magnitude (load (x + i)));
        b = larger (b, magnitude (load (x + i + lanes)));
    }
    float m = largestLane (larger (a, b));
    for (; i < n; ++i)
    {
        const float v = x[i] < 0.0f ? -x[i] : x[i];
        m = m < v ? v : m;
    }
    return m;
}

/** The largest of x[0 .. n - 1]; `from` when none is larger. */
inline float largestOf (const float* x, int n, float from) noexcept
{
    Floats a{from, from, from, from}, b = a;
    int i = 0;
    for (; i + 2 * lanes <= n; i += 2 * lanes)
    {
        a = larger (a, load (x + i));
        b = larger (b, load (x + i + lanes));
    }
    float m = largestLane (larger (a, b));
    for (; i < n; ++i)
        m = m < x[i] ? x[i] : m;
    return m;
}

/** into[i] = max (into[i], x[i]) for i < n. */
inline void raise (float* into, const float* x, int n) noexcept
{
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        store (into + i, larger (load (into + i), load (x + i)));
    for (; i < n; ++i)
        into[i] = into[i] < x[i] ? x[i] : into[i];
}
/** out[i] = limit / max (x[i], limit): the gain that brings x[i] down to `limit`, exactly 1 at or under it. */
inline void gainsUnder (const float* x, float limit, float* out, int n) noexcept
{
    const Floats l{limit, limit, limit, limit};
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        store (out + i, l / larger (load (x + i), l));
    for (; i < n; ++i)
        out[i] = x[i] > limit ? limit / x[i] : 1.0f;
}

/** How many of x[0 .. n - 1] are under 1, and (into `smallest`) the smallest of them. */
inline int countUnderOne (const float* x, int n, float& smallest) noexcept
{
    const Floats one{1.0f, 1.0f, 1.0f, 1.0f};
    Bits under{};
    Floats least{smallest, smallest, smallest, smallest};
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const Floats v = load (x + i);
        under -= v < one; // each true lane is -1
        least = smaller (v, least);
    }
    int count = under[0] + under[1] + under[2] + under[3];
    float m = smallest;
    for (int k = 0; k < lanes; ++k)
        m = least[k] < m ? least[k] : m;
    for (; i < n; ++i)
        if (x[i] < 1.0f)
        {
            ++count;
            m = x[i] < m ? x[i] : m;
        }
    smallest = m;
    return count;
}
} // namespace vectormath
