#pragma once

#include "FirstPassRecord.h"
#include "Progress.h"
#include "RenderPlan.h"
#include "RenderResult.h"
#include "plugin/PluginProcessor.h"

#include <memory>
#include <optional>

/** One pass over a job: a first pass of a loudness target only measures the processor's output;
    a writing pass applies `gain` (and the limiter) after the processor and writes the file. */
struct Pass
{
    bool writes = true;
    double gain = 1.0;
    std::optional<double> limitTo;                 ///< the true-peak limiter's ceiling in dBTP, when it runs
    double progressFrom = 0.0, progressSpan = 1.0; ///< the share of the job's progress bar this pass fills
};

/** Streams one job through its chain of stages, each on its own thread where it can keep pace:
    read (RenderSource) -> process (ProcessStage) -> gain and limit (GainAndLimit) -> dither and
    write (AudioWriter) -> meter (MeterStage), the input's meter fed as the blocks are read. A first
    pass writes nothing and leaves its record in `firstPassRecord`. Throws on any stage's failure. */
RenderResult renderPass (const RenderJob& job, int index, VantorelAudioProcessor& processor, const RenderOptions& options,
                         Progress& progress, const Pass& pass = {}, std::shared_ptr<FirstPassRecord>* firstPassRecord = nullptr);
