#include "TruePeakLimiter.h"

#include "KaiserWindow.h"
#include "VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
using vectormath::Floats;
using vectormath::lanes;
using vectormath::larger;
using vectormath::load;
using vectormath::magnitude;
using vectormath::store;
constexpr int step = 2 * lanes; ///< frames each turn of the kernel reads
constexpr int taps = TruePeakLimiter::taps, half = TruePeakLimiter::Detector::half;

/** Eight outputs from window[0 .. step + taps - 2]: out[j] = max (|w[j + half - 1]|, every phase's |sum|). */
template <int factor>
void kernel (const TruePeakLimiter::Detector& d, const float* w, float* out) noexcept
{
    Floats m0{}, m1{}, e0{}, e1{}, o0{}, o1{};
    if constexpr (factor > 1)
        for (int k = 0; k < half; ++k)
        {
            const Floats a0 = load (w + k), a1 = load (w + k + lanes);
            const Floats b0 = load (w + taps - 1 - k), b1 = load (w + taps - 1 - k + lanes);
            const Floats s0 = a0 + b0, s1 = a1 + b1;
            m0 += d.middle[(size_t) k] * s0;
            m1 += d.middle[(size_t) k] * s1;
            if constexpr (factor == 4)
            {
                const Floats d0 = a0 - b0, d1 = a1 - b1;
                e0 += d.even[(size_t) k] * s0;
                e1 += d.even[(size_t) k] * s1;
                o0 += d.odd[(size_t) k] * d0;
                o1 += d.odd[(size_t) k] * d1;
            }
        }
    // The mirrored pair's two phases are e + o and e - o: the larger magnitude of the two is |e| + |o|.
    Floats p0 = larger (magnitude (load (w + half - 1)), magnitude (m0));
    Floats p1 = larger (magnitude (load (w + half - 1 + lanes)), magnitude (m1));
    if constexpr (factor == 4)
    {
        p0 = larger (p0, magnitude (e0) + magnitude (o0));
        p1 = larger (p1, magnitude (e1) + magnitude (o1));
    }
    store (out, p0);
    store (out + lanes, p1);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__AVX__)
// Where the processor has AVX, sixteen frames a turn in vectors of eight: lane by lane the same
// operations in the same order (AVX brings no fused multiply-add), so the same readings to the bit.
#define VANTOREL_DETECTOR_WIDE 1
#define VANTOREL_WIDE __attribute__ ((target ("avx")))
using WideFloats = float __attribute__ ((vector_size (32)));
using WideBits = std::int32_t __attribute__ ((vector_size (32)));
constexpr int wideLanes = 8, wideStep = 2 * wideLanes;

VANTOREL_WIDE inline WideFloats wideLoad (const float* p) noexcept
{
    WideFloats v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

VANTOREL_WIDE inline WideFloats wideMagnitude (WideFloats v) noexcept { return (WideFloats) ((WideBits) v & 0x7fffffff); }

VANTOREL_WIDE inline WideFloats wideLarger (WideFloats a, WideFloats b) noexcept
{
    const WideBits a_bigger = a > b;
    return (WideFloats) (((WideBits) a & a_bigger) | ((WideBits) b & ~a_bigger));
}

/** kernel() over sixteen frames; returns how many frames it read, a whole number of turns. */
template <int factor>
VANTOREL_WIDE int wideRun (const TruePeakLimiter::Detector& d, const float* w, int frames, float* out) noexcept
{
    int j = 0;
    for (; j + wideStep <= frames; j += wideStep)
    {
        const float* x = w + j;
        WideFloats m0{}, m1{}, e0{}, e1{}, o0{}, o1{};
        if constexpr (factor > 1)
            for (int k = 0; k < half; ++k)
            {
                const WideFloats a0 = wideLoad (x + k), a1 = wideLoad (x + k + wideLanes);
                const WideFloats b0 = wideLoad (x + taps - 1 - k), b1 = wideLoad (x + taps - 1 - k + wideLanes);
                const WideFloats s0 = a0 + b0, s1 = a1 + b1;
                m0 += d.middle[(size_t) k] * s0;
                m1 += d.middle[(size_t) k] * s1;
                if constexpr (factor == 4)
                {
                    const WideFloats d0 = a0 - b0, d1 = a1 - b1;
                    e0 += d.even[(size_t) k] * s0;
                    e1 += d.even[(size_t) k] * s1;
                    o0 += d.odd[(size_t) k] * d0;
                    o1 += d.odd[(size_t) k] * d1;
                }
            }
        WideFloats p0 = wideLarger (wideMagnitude (wideLoad (x + half - 1)), wideMagnitude (m0));
        WideFloats p1 = wideLarger (wideMagnitude (wideLoad (x + half - 1 + wideLanes)), wideMagnitude (m1));
        if constexpr (factor == 4)
        {
            p0 = wideLarger (p0, wideMagnitude (e0) + wideMagnitude (o0));
            p1 = wideLarger (p1, wideMagnitude (e1) + wideMagnitude (o1));
        }
        std::memcpy (out + j, &p0, sizeof p0);
        std::memcpy (out + j + wideLanes, &p1, sizeof p1);
    }
    return j;
}

// Read during static initialisation, which may come before the compiler's own feature probe ran.
const bool hasAvx = (__builtin_cpu_init(), __builtin_cpu_supports ("avx"));
#endif

template <int factor>
void run (const TruePeakLimiter::Detector& d, const float* window, int frames, float* out) noexcept
{
    int j = 0;
#ifdef VANTOREL_DETECTOR_WIDE
    if (hasAvx)
        j = wideRun<factor> (d, window, frames, out);
#endif
    for (; j + step <= frames; j += step)
        kernel<factor> (d, window + j, out + j);
    if (j == frames)
        return;
    // A short tail goes through the same kernel from a padded copy, so it reads as it would inside a longer run.
    float padded[step + taps - 1] = {};
    float result[step];
    std::copy (window + j, window + frames + taps - 1, padded);
    kernel<factor> (d, padded, result);
    std::copy (result, result + (frames - j), out + j);
}
} // namespace

TruePeakLimiter::Detector::Detector (double sampleRate) : factor (sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1), reach (1.0f)
{
    // Kaiser-windowed sincs through the pair at the centre of `taps` samples, one per in-between point.
    constexpr double beta = 6.0, pi = juce::MathConstants<double>::pi;
    std::vector<std::vector<double>> exact;
    for (int p = 1; p < factor; ++p)
    {
        std::vector<double> h ((size_t) taps);
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            const double x = (double) k - (half - 1.0) - (double) p / factor;
            const double r = x / half;
            h[(size_t) k] = std::sin (pi * x) / (pi * x) * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
            sum += h[(size_t) k];
        }
        std::vector<float> phase ((size_t) taps);
        float absolute = 0.0f;
        for (int k = 0; k < taps; ++k)
        {
            h[(size_t) k] /= sum;
            phase[(size_t) k] = (float) h[(size_t) k];
            absolute += std::abs (phase[(size_t) k]);
        }
        reach = std::max (reach, absolute);
        phases.push_back (std::move (phase));
        exact.push_back (std::move (h));
    }
    // Phase factor - p is phase p reversed; the middle phase is its own reverse.
    for (size_t k = 0; k < (size_t) half; ++k)
    {
        const size_t facing = (size_t) taps - 1 - k;
        if (factor >= 2)
            middle[k] = (float) exact[(size_t) factor / 2 - 1][k];
        if (factor == 4)
        {
            even[k] = (float) ((exact[0][k] + exact[0][facing]) / 2.0);
            odd[k] = (float) ((exact[0][k] - exact[0][facing]) / 2.0);
        }
    }
}

void TruePeakLimiter::Detector::peaks (const float* window, int frames, float* out) const
{
    if (factor == 4)
        run<4> (*this, window, frames, out);
    else if (factor == 2)
        run<2> (*this, window, frames, out);
    else
        run<1> (*this, window, frames, out);
}
