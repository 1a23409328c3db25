#pragma once

#include "DerivedValues.h"
#include "RunScratch.h"

namespace vantorel
{

/** Gain-reduction smoother of one output channel; both values are reduction in dB (0 = none). */
struct ChannelDetector
{
    double peakDb = 0.0;   ///< release stage: rises at once, falls with the release time
    double smoothDb = 0.0; ///< attack stage: smooths the release stage in both directions
};

/** Running values of the engine. Created once with every field zero and never reset. */
struct CompressorState
{
    double levelDb = 0.0;          ///< pin-stage level detector output, dB
    double pinGainDb = 0.0;        ///< smoothed pin-stage gain, dB
    double previousTargetDb = 0.0; ///< gain-computer output at the previous sample, dB
    ChannelDetector detectors[2]{};
    double cachedSampleRate = 0.0; ///< rate the cached coefficients were made for, Hz
    double cachedAttackMs = 0.0;
    double attackCoeff = 0.0;
    double cachedReleaseMs = 0.0;
    double releaseCoeff = 0.0;

    DerivedValues derived{}; ///< what the knobs and the rate give, kept while they stand still
    RunScratch scratch{};    ///< working space of the engine, not part of its state
};

} // namespace vantorel
