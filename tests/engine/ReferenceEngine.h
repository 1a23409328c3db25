#pragma once

// The per-sample algorithm written out step by step, with nothing cached or combined: the
// oracle the production engine is compared against. Keep it literal, not fast.

#include "engine/CompressorState.h"
#include "engine/EngineMath.h"

#include <algorithm>
#include <cmath>

namespace reference
{
using vantorel::ChannelDetector;
using vantorel::CompressorState;
using vantorel::KnobValues;

inline double dbToGain (double db) { return std::exp ((db / 20.0) * 2.302585092994046); }
inline double timeCoeff (double ms, double rate) { return std::exp (-1000.0 / (ms * rate)); }
inline double flush (double x) { return std::isnormal (x) ? x : 0.0; }

/** One frame. `right` is null in mono. Returns the number of active pins after the frame. Every
    product and sum rounded by itself, as written, on every processor. */
VANTOREL_SEPARATE_ROUNDING inline int processFrame (CompressorState& st, const KnobValues& v, double rate, double levelCoeff, double* left,
                                                    double* right)
{
    VANTOREL_SEPARATE_ROUNDING_HERE
    // 2. input gain and shape time
    const double inputGain = dbToGain (40.0 * (double) v.input - 20.0);
    const double shapeMs = 70.0 * (1.0 - (double) v.shape) + 15.0;

    // 3. apply input gain; mono reads the left sample twice
    double L = *left * inputGain;
    double R = (right != nullptr ? *right : *left) * inputGain;
    if (!std::isfinite (L))
        L = 0.0;
    if (!std::isfinite (R))
        R = 0.0;

    // 4.-5. level detector
    const double x0 = 20.0 * std::log10 (std::max (std::abs (L), std::abs (R)));
    st.levelDb = std::max (x0, (1.0 - levelCoeff) * x0 + levelCoeff * st.levelDb);

    // 6. segment
    double T = 0.0, target = 0.0;
    int active = 0;
    const auto pinOut = [&] (int k) { return 27.0 * (double) v.pins[(size_t) k - 1] - 30.0; };
    if (st.levelDb < -60.0)
    {
        T = 0.0;
        target = 0.0;
        active = 0;
    }
    else if (st.levelDb >= -3.0)
    {
        T = pinOut (10) <= -4.0 ? pinOut (10) : 0.0;
        target = 0.0;
        active = 10;
    }
    else
    {
        for (int k = 1; k <= 10; ++k)
        {
            const double lower = k == 1 ? -60.0 : -33.0 + 3.0 * (k - 1);
            const double upper = -33.0 + 3.0 * k;
            if (st.levelDb >= lower && st.levelDb < upper)
            {
                T = pinOut (k);
                target = T - (-33.0 + 3.0 * k);
                active = k;
            }
        }
    }
    const double s = timeCoeff (shapeMs, rate);

    // 7. output gain, release and attack times
    const double outputGain = dbToGain (40.0 * (double) v.output - 20.0);
    const double releaseMs = 300.0 * (double) v.release + 15.0;
    const double attackMs = 100.0 * (double) v.attack + 0.001;

    // 8.-9. pin gain
    st.pinGainDb = (1.0 - s) * target + s * st.pinGainDb;
    const double g = dbToGain (st.pinGainDb);
    L = L * g;
    R = R * g;

    // 10. level after the pin stage
    const double x1 = 20.0 * std::log10 (std::max (std::abs (L), std::abs (R)));

    // 11. coefficients
    double A = (rate == st.cachedSampleRate && attackMs == st.cachedAttackMs) ? st.attackCoeff : timeCoeff (attackMs, rate);
    const double releaseCoeff =
        (rate == st.cachedSampleRate && releaseMs == st.cachedReleaseMs) ? st.releaseCoeff : timeCoeff (releaseMs, rate);
    st.cachedSampleRate = rate;
    st.cachedAttackMs = attackMs;
    st.attackCoeff = A;
    st.cachedReleaseMs = releaseMs;
    st.releaseCoeff = releaseCoeff;

    // 12. gain computer
    const double x = flush (x1);
    const double Tf = flush (T);
    const double d = x - Tf;
    double y;
    if (2.0 * d < -1.01)
    {
        y = x;
    }
    else if (std::abs (2.0 * d) <= 1.01)
    {
        y = flush (x - 0.99 * ((d + 0.505) * (d + 0.505)) / 2.02);
        if (y >= st.previousTargetDb)
            A = timeCoeff (2.0 * attackMs, rate);
    }
    else
    {
        y = flush (Tf + d / 100.0);
    }
    const double r = x - y;
    st.previousTargetDb = y;

    // 13. gain-reduction detectors
    const auto detect = [&] (ChannelDetector& det)
    {
        const double p = flush (det.peakDb);
        const double q = flush (det.smoothDb);
        const double peak = std::max (r, releaseCoeff * p + (1.0 - releaseCoeff) * r);
        double smooth = A * q + (1.0 - A) * peak;
        smooth = flush (smooth);
        det.peakDb = flush (peak);
        det.smoothDb = smooth;
        return std::min (dbToGain (-smooth), 1.0);
    };
    const double gain0 = detect (st.detectors[0]);
    const double gain1 = right != nullptr ? detect (st.detectors[1]) : 0.0;

    // 14. outputs
    *left = gain0 * outputGain * L;
    if (right != nullptr)
        *right = gain1 * outputGain * R;
    else
        st.detectors[1] = {};

    return active;
}

/** A block: the set-up that happens once per block, then every frame. */
template <typename ReadKnobs>
int processBlock (CompressorState& st, ReadKnobs&& readKnobs, double rate, double* left, double* right, int n)
{
    const double levelCoeff = timeCoeff (3.0, rate);
    int active = 0;
    for (int i = 0; i < n; ++i)
    {
        KnobValues v;
        readKnobs (v);
        active = processFrame (st, v, rate, levelCoeff, left + i, right != nullptr ? right + i : nullptr);
    }
    return active;
}
} // namespace reference
