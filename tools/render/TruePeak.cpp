#include "TruePeak.h"

#include "KaiserWindow.h"
#include "engine/SeparateRounding.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTOREL_TRUE_PEAK_SSE2 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#define VANTOREL_TRUE_PEAK_NEON 1
#endif

// Every tap's product and sum are rounded apiece (VANTOREL_SEPARATE_ROUNDING), as on x86, where
// nothing fuses them: a compiler allowed to contract them on ARM would fuse some and not others
// (the vector loop, not the scalar one it vectorises itself), and the reading would change with
// the block's length.

TruePeakMeter::TruePeakMeter (int numChannels, double sampleRate)
    : factor (sampleRate < 96000.0    ? 4
              : sampleRate < 192000.0 ? 2
                                      : 1),
      channels ((size_t) std::max (numChannels, 0))
{
    // A windowed sinc of factor * taps + 1 points centred on a sample; every factor-th point past the
    // first is an in-between phase. Phase 0 would be the sample itself, which the sample peak reads.
    constexpr double beta = 5.0, pi = juce::MathConstants<double>::pi;
    // The middle of the filter, in oversampled points: 32 at a factor of 4, 16 at a factor of 2.
    const int centre = factor * taps / 2;
    for (int p = 1; p < factor; ++p)
    {
        std::array<double, taps> h{};
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            // As p is never a multiple of factor, m never equals centre, so x is never 0 and the
            // sinc needs no special case. At a factor of 4, m runs from 1 to 63, which keeps r
            // within 31/32 of the middle and the square root real.
            const int m = k * factor + p;
            const double x = (double) (m - centre) / factor;
            const double r = (double) (m - centre) / centre;
            h[(size_t) k] = std::sin (pi * x) / (pi * x) * besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
            sum += h[(size_t) k];
        }
        // Unity gain at DC, and reversed so that tap k meets window[n + k].
        Phase phase{};
        for (int k = 0; k < taps; ++k)
            phase[(size_t) k] = (float) (h[(size_t) (taps - 1 - k)] / sum);
        phases.push_back (phase);
    }
}

void TruePeakMeter::add (const juce::AudioBuffer<float>& audio, int numFrames)
{
    for (size_t ch = 0; ch < channels.size(); ++ch)
    {
        auto& channel = channels[ch];
        const float* in = audio.getReadPointer ((int) ch);
        for (int start = 0; start < numFrames; start += chunk)
        {
            const int length = std::min (chunk, numFrames - start);
            // New samples go in behind the taps - 1 carried ones, so the first output already has
            // its full history.
            std::copy (in + start, in + start + length, channel.window.begin() + (taps - 1));
            readChunk (channel, length);
            // Moves the newest taps - 1 samples to the front for the next chunk. After a chunk of
            // 5, that is 10 older samples and the 5 new ones. The ranges may overlap, which is
            // fine for a forward copy to a lower address.
            std::copy (channel.window.begin() + length, channel.window.begin() + length + (taps - 1), channel.window.begin());
        }
    }
}

void TruePeakMeter::readChunk (Channel& channel, int length) const
{
    const float* samples = channel.window.data() + (taps - 1);
    float peak = channel.samplePeak;
    for (int i = 0; i < length; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    channel.samplePeak = peak;
    for (const auto& phase : phases)
        interpolate (phase, channel.window.data(), channel.peaks.data(), length);
}

VANTOREL_SEPARATE_ROUNDING void TruePeakMeter::interpolate (const Phase& phase, const float* window, float* peaks, int length)
{
    VANTOREL_SEPARATE_ROUNDING_HERE
    int i = 0;
#if VANTOREL_TRUE_PEAK_SSE2
    // Sixteen outputs at a time in four registers: the compiler alone keeps them in memory between taps.
    const __m128 signBit = _mm_set1_ps (-0.0f);
    for (; i + 16 <= length; i += 16)
    {
        __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < taps; ++k)
        {
            const __m128 c = _mm_set1_ps (phase[(size_t) k]);
            const float* x = window + i + k;
            a0 = _mm_add_ps (a0, _mm_mul_ps (c, _mm_loadu_ps (x)));
            a1 = _mm_add_ps (a1, _mm_mul_ps (c, _mm_loadu_ps (x + 4)));
            a2 = _mm_add_ps (a2, _mm_mul_ps (c, _mm_loadu_ps (x + 8)));
            a3 = _mm_add_ps (a3, _mm_mul_ps (c, _mm_loadu_ps (x + 12)));
        }
        // The instruction returns its second operand where either is NaN: a NaN sum keeps the peak
        // seen so far, as std::max does below.
        float* out = peaks + i;
        _mm_storeu_ps (out, _mm_max_ps (_mm_andnot_ps (signBit, a0), _mm_loadu_ps (out)));
        _mm_storeu_ps (out + 4, _mm_max_ps (_mm_andnot_ps (signBit, a1), _mm_loadu_ps (out + 4)));
        _mm_storeu_ps (out + 8, _mm_max_ps (_mm_andnot_ps (signBit, a2), _mm_loadu_ps (out + 8)));
        _mm_storeu_ps (out + 12, _mm_max_ps (_mm_andnot_ps (signBit, a3), _mm_loadu_ps (out + 12)));
    }
#elif VANTOREL_TRUE_PEAK_NEON
    // The same loop in NEON's four float lanes.
    const auto keepLarger = [] (float* out, float32x4_t sum)
    {
        // NEON's maximum passes NaN on; a NaN sum keeps the peak seen so far, as std::max does.
        const float32x4_t seen = vld1q_f32 (out), size = vabsq_f32 (sum);
        vst1q_f32 (out, vbslq_f32 (vcgtq_f32 (size, seen), size, seen));
    };
    for (; i + 16 <= length; i += 16)
    {
        float32x4_t a0 = vdupq_n_f32 (0.0f), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < taps; ++k)
        {
            const float32x4_t c = vdupq_n_f32 (phase[(size_t) k]);
            const float* x = window + i + k;
            a0 = vaddq_f32 (a0, vmulq_f32 (c, vld1q_f32 (x)));
            a1 = vaddq_f32 (a1, vmulq_f32 (c, vld1q_f32 (x + 4)));
            a2 = vaddq_f32 (a2, vmulq_f32 (c, vld1q_f32 (x + 8)));
            a3 = vaddq_f32 (a3, vmulq_f32 (c, vld1q_f32 (x + 12)));
        }
        keepLarger (peaks + i, a0);
        keepLarger (peaks + i + 4, a1);
        keepLarger (peaks + i + 8, a2);
        keepLarger (peaks + i + 12, a3);
    }
#endif
    // The same sums in the same order, so a block's length never changes a reading.
    for (; i < length; ++i)
    {
        float sum = 0.0f;
        for (int k = 0; k < taps; ++k)
            sum = sum + phase[(size_t) k] * window[i + k];
        peaks[i] = std::max (peaks[i], std::abs (sum));
    }
}

float TruePeakMeter::truePeak() const
{
    float peak = 0.0f;
    for (const auto& channel : channels)
    {
        peak = std::max (peak, channel.samplePeak);
        for (const float p : channel.peaks)
            peak = std::max (peak, p);
        // The wave between the last samples and the silence after them.
        std::array<float, 2 * (taps - 1)> tail{};
        // The carried samples followed by taps - 1 zeros: the last output still touches one real
        // sample, and a further one would see only silence. Working on a copy leaves the meter
        // unchanged, so a reading can be taken mid-stream and more audio added afterwards.
        std::copy (channel.window.begin(), channel.window.begin() + (taps - 1), tail.begin());
        std::array<float, taps - 1> tailPeaks{};
        for (const auto& phase : phases)
            interpolate (phase, tail.data(), tailPeaks.data(), taps - 1);
        for (const float p : tailPeaks)
            peak = std::max (peak, p);
    }
    return peak;
}

float TruePeakMeter::samplePeak() const
{
    float peak = 0.0f;
    for (const auto& channel : channels)
        peak = std::max (peak, channel.samplePeak);
    return peak;
}
