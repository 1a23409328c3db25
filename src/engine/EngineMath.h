#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "SeparateRounding.h"

namespace vantorel
{

inline constexpr int numPins = 10;

/** ln 10 exactly as the sound was tuned with. */
inline constexpr double ln10 = 2.302585092994046;

/** The fifteen plain 0..1 values the engine reads at every sample; defaults as a new instance has them. */
struct KnobValues
{
    float input = 0.5f;
    float shape = 0.64f;
    float attack = 0.0f;
    float release = 0.1f;
    float output = 0.63f;
    std::array<float, numPins> pins{0.0f, 0.111f, 0.222f, 0.333f, 0.444f, 0.555f, 0.667f, 0.778f, 0.889f, 0.889f};
};

/** Bitwise equality of two knob sets, written out field by field so that it compiles to a
    handful of straight-line compares (and, inlined, to compares of registers). */
inline bool sameKnobs (const KnobValues& a, const KnobValues& b) noexcept
{
    const auto differ = [] (float x, float y)
    {
        std::uint32_t u, v;
        std::memcpy (&u, &x, sizeof u);
        std::memcpy (&v, &y, sizeof v);
        return u ^ v;
    };
    std::uint32_t diff = differ (a.input, b.input) | differ (a.shape, b.shape) | differ (a.attack, b.attack) |
                         differ (a.release, b.release) | differ (a.output, b.output);
    diff |= differ (a.pins[0], b.pins[0]) | differ (a.pins[1], b.pins[1]) | differ (a.pins[2], b.pins[2]) | differ (a.pins[3], b.pins[3]) |
            differ (a.pins[4], b.pins[4]);
    diff |= differ (a.pins[5], b.pins[5]) | differ (a.pins[6], b.pins[6]) | differ (a.pins[7], b.pins[7]) | differ (a.pins[8], b.pins[8]) |
            differ (a.pins[9], b.pins[9]);
    return diff == 0;
}

inline double dbToGain (double db) noexcept { return std::exp ((db / 20.0) * ln10); }
inline double magnitudeToDb (double magnitude) noexcept { return 20.0 * std::log10 (magnitude); }

/** One-pole coefficient for a time constant; 0 for a sample rate of 0. */
inline double timeCoeff (double ms, double sampleRate) noexcept { return std::exp (-1000.0 / (ms * sampleRate)); }

/** Zero, subnormal, infinite and NaN values become 0.0. */
inline double flushNonNormal (double x) noexcept { return std::isnormal (x) ? x : 0.0; }

/** Subnormal values become 0.0; every other value, the infinities included, is kept. For what a
    recursion carries towards 0 dB from block to block: once subnormal it would stay so (s * g
    rounds back to g) and slow every frame after. */
inline double flushSubnormal (double x) noexcept { return std::abs (x) < DBL_MIN ? 0.0 : x; }

inline double gainDbFromValue (float v) noexcept { return 40.0 * (double) v - 20.0; }
inline double shapeMsFromValue (float v) noexcept { return 70.0 * (1.0 - (double) v) + 15.0; }
inline double attackMsFromValue (float v) noexcept { return 100.0 * (double) v + 0.001; }
inline double releaseMsFromValue (float v) noexcept { return 300.0 * (double) v + 15.0; }
inline double pinOutputDbFromValue (float v) noexcept { return 27.0 * (double) v - 30.0; }

/** Input level at which pin k (1..10) stands. */
inline constexpr double pinPositionDb (int k) noexcept { return -33.0 + 3.0 * k; }

/** Runs whose detector level comes within this many dB of a band edge are processed again on the
    per-sample path, whose level detector is the literal algorithm's: the fast logarithm and the
    reordered recursions of the wide passes put a level a few units in the last place from it,
    each width differently, and at an edge that would light the neighbouring band. */
inline constexpr double bandEdgeMarginDb = 1e-9;

/** The band of input levels the detector is in, with its ceiling threshold and pin-gain target. */
struct Segment
{
    int activePins;     ///< pins 1..activePins light up; 0 in the bottom band, 10 in the top one
    double thresholdDb; ///< threshold of the ceiling stage
    double targetDb;    ///< pin-gain target
};

inline Segment segmentFor (double levelDb, const std::array<float, numPins>& pins) noexcept
{
    if (!(levelDb >= -60.0))
        return {0, 0.0, 0.0};

    if (levelDb >= -3.0)
    {
        const auto top = pinOutputDbFromValue (pins[numPins - 1]);
        return {numPins, top <= -4.0 ? top : 0.0, 0.0};
    }

    int k = 1;
    while (k < numPins && levelDb >= pinPositionDb (k))
        ++k;

    const auto threshold = pinOutputDbFromValue (pins[(size_t) (k - 1)]);
    return {k, threshold, threshold - pinPositionDb (k)};
}

} // namespace vantorel
