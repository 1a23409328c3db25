#pragma once

namespace vantorel
{

/** Per-frame working values of one run of frames, kept with the running values so that the
    audio thread's stack stays small. Their contents never outlive a run. */
struct RunScratch
{
    static constexpr int maxRun = 256;

    struct SlowFrame
    {
        int index;
        double left, right;
    };

    alignas (64) double level[maxRun];
    alignas (64) double gainDb[2][maxRun];
    alignas (64) double pinDb[maxRun];
    alignas (64) double threshold[maxRun];
    alignas (64) double reductionDb[maxRun];
    alignas (64) double attackOf[maxRun];
    SlowFrame slow[maxRun];
};

} // namespace vantorel
