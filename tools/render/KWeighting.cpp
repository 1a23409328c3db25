#include "KWeighting.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
struct Coefficients
{
    double b0, b1, b2, a1, a2;
};
} // namespace

KWeighting::KWeighting (int numChannels, double sampleRate) : stereo (numChannels > 1 ? 1 : 0)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    double k = std::tan (pi * 1681.974450955533 / sampleRate);
    const double q = 0.7071752369554196, vh = std::pow (10.0, 3.999843853973347 / 20.0), vb = std::pow (vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    const Coefficients head{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    k = std::tan (pi * 38.13547087602444 / sampleRate);
    const double hq = 0.5003270373238773;
    a0 = 1.0 + k / hq + k * k;
    const Coefficients low{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / hq + k * k) / a0};
    const auto section = [] (const Coefficients& c)
    {
        Section s{};
        s.b0 = c.b0;
        s.c1 = c.b1 - c.a1 * c.b0;
        s.c2 = c.b2 - c.a2 * c.b0;
        s.a1 = c.a1;
        s.a2 = c.a2;
        return s;
    };
    shelf = section (head);
    highPass = section (low);
}

double KWeighting::energyOf (const float* const* channels, int start, int frames) noexcept
{
    const float* left = channels[0] + start;
    const float* right = channels[stereo] + start;
    const double mute = stereo ? 1.0 : 0.0; // a mono stream runs in the first lane alone
    Pair s1 = shelf.s1, s2 = shelf.s2, h1 = highPass.s1, h2 = highPass.s2, sum{};
    const Section f = shelf, h = highPass;
    for (int i = 0; i < frames; ++i)
    {
        const Pair x{(double) left[i], mute * (double) right[i]};
        const Pair y = f.b0 * x + s1;
        // y = b0 x + s1, s1' = c1 x + s2 - a1 s1, s2' = c2 x - a2 s1: the transposed direct form with y
        // substituted, so that each next state waits on one product and one sum.
        const Pair n1 = (f.c1 * x + s2) - f.a1 * s1;
        s2 = f.c2 * x - f.a2 * s1;
        s1 = n1;
        const Pair z = h.b0 * y + h1;
        const Pair m1 = (h.c1 * y + h2) - h.a1 * h1;
        h2 = h.c2 * y - h.a2 * h1;
        h1 = m1;
        sum += z * z;
    }
    shelf.s1 = s1;
    shelf.s2 = s2;
    highPass.s1 = h1;
    highPass.s2 = h2;
    return sum[0] + sum[1];
}
