#pragma once

#include "Progress.h"
#include "RenderPlan.h"
#include "plugin/PluginProcessor.h"

/** Exit status of a run: 0 done, 1 an output could not be written, 2 a bad option or an input
    that could not be read. The worst one counts. */
enum ExitCode
{
    exitDone = 0,
    exitWriteFailed = 1,
    exitBadInput = 2
};

/** Renders job `index` through `processor` (fresh, given `settings`: the state blob of the checked
    options) and prints its summary line, or its error, through `progress`. Never throws. */
int runJob (const RenderJob& job, int index, VantorelAudioProcessor& processor, const juce::MemoryBlock& settings,
            const RenderOptions& options, Progress& progress);

/** Runs every job, up to `threads` at once, each through its own fresh processor. */
int runJobs (const std::vector<RenderJob>& jobs, const juce::MemoryBlock& settings, const RenderOptions& options, int threads,
             Progress& progress);
