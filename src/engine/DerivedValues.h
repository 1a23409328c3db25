#pragma once

#include "EngineMath.h"

#include <array>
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

/** A band of detector levels: what the ceiling stage and the pin gain use there. */
struct BandSegment
{
    double thresholdDb; ///< already cleaned for the ceiling stage
    double targetDb;
    int activePins;
};

/**
    What the kernel derives from the knob values and the sample rate: gains, coefficients and the
    band table. Pure functions of those inputs, kept from one block to the next so that knobs that
    stand still cost nothing; not part of the running values.
*/
struct DerivedValues
{
    bool valid = false;          ///< false until the first derivation
    double rate = std::nan (""); ///< the rate they were derived for
    KnobValues knobs{};          ///< the knob values they were derived from

    double levelCoeff = 0.0; ///< level detector, 3 ms
    double inDb = 0.0, ioDb = 0.0, inGain = 1.0, outGain = 1.0, shape = 0.0;
    double attack = 0.0, release = 0.0, kneeAttack = 0.0;
    CachedValue inputGain, outputGain, shapeCoeff, kneeAttackCoeff;

    BandSegment segments[numPins + 2]{};
    BandSegment segmentOfStep[21]{};       ///< the band of each 3 dB step from -63 dB
    double bandThresholdDb[numPins + 2]{}; ///< the segments' thresholds and targets as plain tables,
    double bandTargetDb[numPins + 2]{};    ///< for look-ups in registers
    /// The first eight powers of the level, shape and release coefficients: a recursion advanced
    /// four or eight frames at a time multiplies its carried value by them.
    double levelPow[8]{}, shapePow[8]{}, releasePow[8]{};
    std::array<float, numPins> segmentPins{};
    bool segmentsValid = false;
};

} // namespace vantorel
