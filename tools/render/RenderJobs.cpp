#include "RenderJobs.h"

#include "GatedLoudness.h"
#include "Interruption.h"
#include "RenderPass.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

namespace
{
int failed (const std::exception& e, int index, Progress& progress)
{
    progress.update (index, 1.0);
    progress.print (stderr, std::string ("vantorel-render: error: ") + e.what());
    // An unreadable or unusable input is the user's; anything else failed while writing or running.
    const bool badInput = dynamic_cast<const InputFileError*> (&e) != nullptr || dynamic_cast<const UsageError*> (&e) != nullptr;
    return badInput ? exitBadInput : exitWriteFailed;
}
} // namespace

FirstPass measureJob (const RenderJob& job, int index, VantorelAudioProcessor& processor, const juce::MemoryBlock& settings,
                      const RenderOptions& options, Progress& progress)
{
    processor.setStateInformation (settings.getData(), (int) settings.getSize());
    Pass pass;
    pass.writes = false;
    pass.progressSpan = 0.5;
    std::shared_ptr<FirstPassRecord> record;
    const auto measured = renderPass (job, index, processor, options, progress, pass, &record);
    if (options.album)
        record->compact(); // an album holds every file's record until its gain is known
    return {measured.after, record->gatingBlocks(), record, measured.wallSeconds};
}

int runJob (const RenderJob& job, int index, VantorelAudioProcessor& processor, const juce::MemoryBlock& settings,
            const RenderOptions& options, Progress& progress, std::optional<RenderResult>& result,
            const std::optional<Normalisation>& given, const FirstPass* measured)
{
    try
    {
        auto normalisation = given;
        FirstPass first = measured != nullptr ? *measured : FirstPass{};
        if (options.targetLufs.has_value() && !normalisation.has_value())
        {
            // A processor of its own, so that the one given renders the written pass from fresh.
            first = measureJob (job, index, *makeProcessor(), settings, options, progress);
            // A run of one file under --album is an album of itself: the same rule as a longer album, said as such.
            normalisation = options.album     ? albumNormalisation ({first}, options)
                            : options.limiter ? limitedNormalisationFor (*first.record, *options.targetLufs, truePeakCeiling (options))
                                              : plainNormalisationFor (*first.record, *options.targetLufs, truePeakCeiling (options));
            first.record.reset();
        }
        Pass pass;
        if (normalisation.has_value())
        {
            pass.gain = normalisation->gain();
            pass.progressFrom = pass.progressSpan = 0.5;
            if (normalisation->limiter && normalisation->outcome != NormaliseOutcome::undefinedLoudness)
                pass.limitTo = normalisation->ceilingDbtp;
        }
        processor.setStateInformation (settings.getData(), (int) settings.getSize());
        result = renderPass (job, index, processor, options, progress, pass);
        result->normalisation = normalisation;
        result->firstPassLufs = first.figures.integratedLufs;
        result->firstPassTruePeak = first.figures.truePeakDbtp;
        result->wallSeconds += first.wallSeconds; // the summary's speed is that of both passes
        progress.update (index, 1.0);
        if (!options.quiet)
        {
            progress.print (stdout, summaryLine (*result));
            if (options.album && !given.has_value())
                progress.print (stdout, describeAlbum (*normalisation));
        }
        return exitDone;
    }
    catch (const RenderInterrupted&)
    {
        // Named with the other unfinished files in the one line the run prints when it stops.
        progress.update (index, 1.0);
        return exitInterrupted;
    }
    catch (const std::exception& e)
    {
        return failed (e, index, progress);
    }
}

std::unique_ptr<VantorelAudioProcessor> makeProcessor() { return std::make_unique<VantorelAudioProcessor>(); }

Normalisation albumNormalisation (const std::vector<FirstPass>& passes, const RenderOptions& options)
{
    std::vector<const std::vector<float>*> blocks;
    double loudestPeak = -INFINITY;
    for (const auto& pass : passes)
    {
        blocks.push_back (&pass.gatingBlocks);
        loudestPeak = std::max (loudestPeak, pass.figures.truePeakDbtp);
    }
    const double lufs = FirstPassRecord::programmeLufs (blocks);
    // With the limiter the album's gain is the target's; each file's limiter then takes its peaks.
    auto n =
        normalisationFor (lufs, loudestPeak, options.targetLufs.value_or (0.0), options.limiter ? INFINITY : truePeakCeiling (options));
    n.ceilingDbtp = truePeakCeiling (options);
    n.limiter = options.limiter;
    n.album = true;
    n.albumFiles = (int) passes.size();
    std::vector<const FirstPassRecord*> records;
    for (const auto& pass : passes)
        if (pass.record != nullptr)
            records.push_back (pass.record.get());
    if (n.outcome == NormaliseOutcome::undefinedLoudness)
        return n;
    if (options.limiter && records.size() == passes.size())
    {
        // What the limiters take of the loudness is made up by the album's one gain, so the files keep their
        // relative levels as far as their own limiters let them, and the album lands on its target.
        const auto solution = FirstPassRecord::albumGainFor (records, *options.targetLufs, n.ceilingDbtp);
        n.gainDb = solution.gainDb;
        n.outcome = solution.reached ? NormaliseOutcome::reached : NormaliseOutcome::truePeakCeiling;
        std::vector<std::vector<float>> limited;
        for (const auto* record : records)
            limited.push_back (record->gatingBlocksAfter (n.gainDb, n.ceilingDbtp));
        std::vector<const std::vector<float>*> pooled;
        for (const auto& b : limited)
            pooled.push_back (&b);
        n.modelledLufs = FirstPassRecord::programmeLufs (pooled);
        return n;
    }
    // The gain that reaches the target as the album's blocks are gated after it, under the ceiling as before.
    if (n.outcome == NormaliseOutcome::reached)
    {
        const double headroom = truePeakCeiling (options) - truePeakMarginDb - loudestPeak;
        n.gainDb = gainToReach (*options.targetLufs, lufs, [&] (double gain) { return gatedLufs (blocks, gain); });
        if (!options.limiter && std::isfinite (loudestPeak) && n.gainDb > headroom)
        {
            n.gainDb = headroom;
            n.outcome = NormaliseOutcome::truePeakCeiling;
        }
    }
    n.modelledLufs = gatedLufs (blocks, n.gainDb);
    return n;
}

namespace
{
/** Runs `body (i, processor)` for every job, up to `threads` at once, each with its own fresh
    processor from `make`, and records each job's exit code in `codes`; returns the worst. */
template <typename Body>
int forEachJob (const std::vector<RenderJob>& jobs, int threads, Progress& progress, const ProcessorFactory& make, std::vector<int>& codes,
                Body&& body)
{
    std::atomic<size_t> next{0};
    std::atomic<int> worst{exitDone};
    const auto record = [&] (size_t job, int code)
    {
        codes[job] = code;
        for (int seen = worst.load(); code > seen && !worst.compare_exchange_weak (seen, code);)
            ;
    };
    const auto work = [&]
    {
        for (auto i = next++; i < jobs.size(); i = next++)
        {
            if (codes[i] != exitDone)
                continue; // failed in an earlier pass, already reported
            if (interruptingSignal() != 0)
            {
                record (i, exitInterrupted);
                continue;
            }
            std::unique_ptr<VantorelAudioProcessor> processor;
            std::string why;
            try
            {
                processor = make();
            }
            catch (const std::exception& e)
            {
                why = e.what();
            }
            catch (...)
            {
                why = "unknown error";
            }
            if (processor == nullptr)
            {
                record (i, failed (std::runtime_error ("cannot render '" + jobs[i].input.getFullPathName().toStdString() +
                                                       "': no processor could be made (" + (why.empty() ? "none given" : why) + ")"),
                                   (int) i, progress));
                continue;
            }
            record (i, body (i, *processor));
        }
    };

    std::vector<std::thread> workers;
    for (int t = 1; t < std::min (threads, (int) jobs.size()); ++t)
    {
        try
        {
            workers.emplace_back (work);
        }
        catch (const std::system_error& e)
        {
            // The jobs still all run, on the threads there are; the user hears why it is slower.
            progress.print (stderr, "vantorel-render: warning: running " + std::to_string (t) + " jobs at once, not " +
                                        std::to_string (threads) + ": cannot start another thread (" + e.what() + ")");
            break;
        }
    }
    work();
    for (auto& worker : workers)
        worker.join();
    return worst.load();
}
} // namespace

int runJobs (const std::vector<RenderJob>& jobs, const juce::MemoryBlock& settings, const RenderOptions& options, int threads,
             Progress& progress, std::vector<std::optional<RenderResult>>& results, const ProcessorFactory& make, std::vector<int>* codes)
{
    results.assign (jobs.size(), std::nullopt);
    std::vector<int> jobCodes (jobs.size(), exitDone);
    int worst = exitDone;
    if (options.targetLufs.has_value() && options.album)
    {
        // Every file's first pass before any is written: the album's one gain needs them all.
        std::vector<std::optional<FirstPass>> passes (jobs.size());
        worst = forEachJob (jobs, threads, progress, make, jobCodes,
                            [&] (size_t i, VantorelAudioProcessor& processor)
                            {
                                try
                                {
                                    passes[i] = measureJob (jobs[i], (int) i, processor, settings, options, progress);
                                    // The album keeps only the gating blocks, and with the limiter what tells its loss.
                                    if (!options.limiter)
                                        passes[i]->record.reset();
                                    return (int) exitDone;
                                }
                                catch (const RenderInterrupted&)
                                {
                                    progress.update ((int) i, 1.0);
                                    return (int) exitInterrupted;
                                }
                                catch (const std::exception& e)
                                {
                                    return failed (e, (int) i, progress);
                                }
                            });
        std::vector<FirstPass> measured;
        for (const auto& pass : passes)
            if (pass.has_value())
                measured.push_back (*pass);
        if (interruptingSignal() != 0)
        {
            // Measured but not written: as unfinished as a job never started.
            for (auto& code : jobCodes)
                code = code == exitDone ? (int) exitInterrupted : code;
            worst = std::max (worst, (int) exitInterrupted);
        }
        else if (measured.size() != jobs.size())
        {
            // The album's one gain comes from every file's loudness: without one it would be
            // another gain, so none of the files is written.
            const auto missing = std::to_string (jobs.size() - measured.size()) + " of " + std::to_string (jobs.size());
            for (size_t i = 0; i < jobs.size(); ++i)
                if (jobCodes[i] == exitDone)
                {
                    jobCodes[i] = failed (InputFileError ("not written: '" + jobs[i].output.getFullPathName().toStdString() +
                                                          "': the album's gain needs the loudness of every file, and " + missing +
                                                          " could not be measured"),
                                          (int) i, progress);
                    worst = std::max (worst, jobCodes[i]);
                }
        }
        else
        {
            const auto album = albumNormalisation (measured, options);
            // The records have told what they had to: none is held while the files are written.
            measured.clear();
            for (auto& pass : passes)
                pass->record.reset();
            worst = std::max (worst, forEachJob (jobs, threads, progress, make, jobCodes,
                                                 [&] (size_t i, VantorelAudioProcessor& processor) {
                                                     return runJob (jobs[i], (int) i, processor, settings, options, progress, results[i],
                                                                    album, &*passes[i]);
                                                 }));
            if (!options.quiet)
                progress.print (stdout, describeAlbum (album));
        }
    }
    else
    {
        worst = forEachJob (jobs, threads, progress, make, jobCodes,
                            [&] (size_t i, VantorelAudioProcessor& processor)
                            { return runJob (jobs[i], (int) i, processor, settings, options, progress, results[i]); });
    }
    if (codes != nullptr)
        *codes = jobCodes;
    return worst;
}
