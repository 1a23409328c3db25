#pragma once

#include "FirstPassRecord.h"
#include "Loudness.h"
#include "Normalise.h"
#include "Progress.h"
#include "RenderPlan.h"
#include "RenderReport.h"
#include "RenderResult.h"
#include "plugin/PluginProcessor.h"

#include <functional>
#include <memory>
#include <optional>

/** Exit status of a run: 0 done, 1 an output could not be written (or a job could not run),
    2 a bad option or an input that could not be read. The worst one counts. */
enum ExitCode
{
    exitDone = 0,
    exitWriteFailed = 1,
    exitBadInput = 2,
    exitInterrupted = 128 ///< stopped on request; the program exits with 128 + the signal's number
};

/** What the first pass of a loudness target measured of the processor's output, before any gain.
    An album keeps each file's gating blocks, which its loudness pools, and with the limiter each
    file's record (8 bytes a millisecond), which tells what the file's limiter takes at any album
    gain; a single file keeps its record until its gain is found. */
struct FirstPass
{
    LoudnessFigures figures;
    std::vector<float> gatingBlocks;
    std::shared_ptr<const FirstPassRecord> record;
    double wallSeconds = 0.0;
};

/** Renders job `index` through `processor` without writing anything and measures the output's
    loudness and true peak: the first pass of a loudness target. Throws as a render does. */
FirstPass measureJob (const RenderJob& job, int index, VantorelAudioProcessor& processor, const juce::MemoryBlock& settings,
                      const RenderOptions& options, Progress& progress);

/** Renders job `index` through `processor` (fresh, given `settings`: the state blob of the checked
    options), streaming it a block at a time through a reader, this thread and a writer, and prints
    its summary line, or its error, through `progress`. With --target-lufs it applies `normalisation`
    after the processor (`measured` holds the job's first pass), or, given none, first measures the
    job itself (through a processor of its own) for a gain of the file's own. Never throws. */
int runJob (const RenderJob& job, int index, VantorelAudioProcessor& processor, const juce::MemoryBlock& settings,
            const RenderOptions& options, Progress& progress, std::optional<RenderResult>& result,
            const std::optional<Normalisation>& normalisation = std::nullopt, const FirstPass* measured = nullptr);

/** Makes the fresh processor for one job; may throw when it cannot. */
using ProcessorFactory = std::function<std::unique_ptr<VantorelAudioProcessor>()>;

std::unique_ptr<VantorelAudioProcessor> makeProcessor();

/** Runs every job, up to `threads` at once, each through its own fresh processor from `make`;
    results[i] is filled for each job that finished, and codes[i] (when given) holds each job's
    exit code. A job whose processor cannot be made is reported and fails; the others still run.
    Once the run is interrupted, running jobs stop and jobs not started get exitInterrupted. */
int runJobs (const std::vector<RenderJob>& jobs, const juce::MemoryBlock& settings, const RenderOptions& options, int threads,
             Progress& progress, std::vector<std::optional<RenderResult>>& results, const ProcessorFactory& make = makeProcessor,
             std::vector<int>* codes = nullptr);

/** The one gain of an album: the files' first passes pooled into one programme loudness, under the
    ceiling of their loudest true peak; with the limiter, the gain at which the files, each through
    its own limiter, pool to the target. */
Normalisation albumNormalisation (const std::vector<FirstPass>& passes, const RenderOptions& options);
