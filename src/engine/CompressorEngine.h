#pragma once

#include "CompressorState.h"
#include "EngineMath.h"

#include <algorithm>
#include <cmath>

namespace vantorel
{

/** A value computed from one input, kept until the input changes. The key starts as NaN,
    which equals nothing, so the first use always computes. */
struct CachedValue
{
    double key = std::nan ("");
    double value = 0.0;

    template <typename Fn>
    double get (double newKey, Fn&& compute) noexcept
    {
        if (!(newKey == key))
        {
            key = newKey;
            value = compute (newKey);
        }
        return value;
    }
};

/**
    The per-sample kernel. Processes n frames in place and returns how many pins are active
    after the last one (0..10).

    `readKnobs` is called once per frame with a KnobValues to fill, so automation acts at the
    very next sample. `right` is null for a mono block; the left sample then also serves as the
    right one for level detection. Everything is double precision; nothing is allocated.

    Derived values (gains, coefficients) are cached on the exact values they are computed
    from, so the result is bit-identical to recomputing them at every sample.
*/
template <typename ReadKnobs>
int processFrames (CompressorState& state, ReadKnobs&& readKnobs, double sampleRate, double* left, double* right, int numFrames) noexcept
{
    if (!(std::isfinite (sampleRate) && sampleRate > 0.0))
        sampleRate = 0.0;

    const bool stereo = right != nullptr;
    const double levelCoeff = timeCoeff (3.0, sampleRate);

    CachedValue inputGain, outputGain, shapeCoeff, kneeAttackCoeff;
    KnobValues knobs;
    int activePins = 0;

    for (int i = 0; i < numFrames; ++i)
    {
        readKnobs (knobs);

        const double inGain = inputGain.get (knobs.input, [] (double v) { return dbToGain (gainDbFromValue ((float) v)); });
        double l = left[i] * inGain;
        double r = stereo ? right[i] * inGain : l;

        // A non-finite sample is treated as silence, so it can never poison the running values.
        if (!std::isfinite (l))
            l = 0.0;
        if (!std::isfinite (r))
            r = 0.0;

        const double x0 = magnitudeToDb (std::max (std::abs (l), std::abs (r)));
        state.levelDb = std::max (x0, (1.0 - levelCoeff) * x0 + levelCoeff * state.levelDb);

        const auto segment = segmentFor (state.levelDb, knobs.pins);
        activePins = segment.activePins;

        const double s =
            shapeCoeff.get (knobs.shape, [sampleRate] (double v) { return timeCoeff (shapeMsFromValue ((float) v), sampleRate); });
        const double outGain = outputGain.get (knobs.output, [] (double v) { return dbToGain (gainDbFromValue ((float) v)); });
        const double releaseMs = releaseMsFromValue (knobs.release);
        const double attackMs = attackMsFromValue (knobs.attack);

        state.pinGainDb = (1.0 - s) * segment.targetDb + s * state.pinGainDb;
        const double pinGain = dbToGain (state.pinGainDb);
        l *= pinGain;
        r *= pinGain;

        const double x1 = magnitudeToDb (std::max (std::abs (l), std::abs (r)));

        const bool sameRate = sampleRate == state.cachedSampleRate;
        const double attackCoeff = (sameRate && attackMs == state.cachedAttackMs) ? state.attackCoeff : timeCoeff (attackMs, sampleRate);
        const double releaseCoeff =
            (sameRate && releaseMs == state.cachedReleaseMs) ? state.releaseCoeff : timeCoeff (releaseMs, sampleRate);
        state.cachedSampleRate = sampleRate;
        state.cachedAttackMs = attackMs;
        state.attackCoeff = attackCoeff;
        state.cachedReleaseMs = releaseMs;
        state.releaseCoeff = releaseCoeff;

        // Soft-knee 100:1 gain computer.
        const double x = flushNonNormal (x1);
        const double threshold = flushNonNormal (segment.thresholdDb);
        const double d = x - threshold;
        double a = attackCoeff;
        double y;

        if (2.0 * d < -1.01)
        {
            y = x;
        }
        else if (std::abs (2.0 * d) <= 1.01)
        {
            const double k = d + 0.505;
            y = flushNonNormal (x - 0.99 * (k * k) / 2.02);
            if (y >= state.previousTargetDb)
                a = kneeAttackCoeff.get (attackMs, [sampleRate] (double ms) { return timeCoeff (2.0 * ms, sampleRate); });
        }
        else
        {
            y = flushNonNormal (threshold + d / 100.0);
        }

        const double reduction = x - y;
        state.previousTargetDb = y;

        const auto detect = [&] (ChannelDetector& det)
        {
            const double p = flushNonNormal (det.peakDb);
            const double q = flushNonNormal (det.smoothDb);
            const double peak = std::max (reduction, releaseCoeff * p + (1.0 - releaseCoeff) * reduction);
            const double smooth = flushNonNormal (a * q + (1.0 - a) * peak);
            det.peakDb = flushNonNormal (peak);
            det.smoothDb = smooth;
            return std::min (dbToGain (-smooth), 1.0);
        };

        auto& d0 = state.detectors[0];
        auto& d1 = state.detectors[1];
        // Linked stereo: detectors that start a sample equal end it equal, with the same gain.
        const bool linked = stereo && d1.peakDb == d0.peakDb && d1.smoothDb == d0.smoothDb;

        const double gain0 = detect (d0);
        left[i] = gain0 * outGain * l;

        if (stereo)
        {
            double gain1 = gain0;
            if (linked)
                d1 = d0;
            else
                gain1 = detect (d1);
            right[i] = gain1 * outGain * r;
        }
        else
        {
            d1 = {};
        }
    }

    return activePins;
}

} // namespace vantorel
