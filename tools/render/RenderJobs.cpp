#include "RenderJobs.h"

#include "DemoSignal.h"
#include "Numbers.h"
#include "OfflineRender.h"

#include <algorithm>
#include <thread>

namespace
{
/** Same dither for the same file wherever it falls in a batch. */
constexpr unsigned ditherSeed = 0x5eed;

juce::String shown (const juce::File& file)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
}

std::string db (double value) { return formatFixed (value, 2); }

std::string summary (const RenderJob& job, const DecodedAudio& audio, const LevelStats& before, const LevelStats& after, double seconds)
{
    const double duration = audio.samples.getNumSamples() / audio.sampleRate;
    return (job.input == juce::File() ? juce::String ("built-in demo") : shown (job.input)).toStdString() + " -> " +
           shown (job.output).toStdString() + ": " + audio.description.toStdString() + " to " +
           describeOutput (job.type, job.depth).toStdString() + ", " + std::to_string (audio.samples.getNumChannels()) + " ch, " +
           formatFixed (audio.sampleRate, 0) + " Hz, " + formatFixed (duration, 2) + " s; peak " + db (before.peakDb) + " -> " +
           db (after.peakDb) + " dBFS, RMS " + db (before.rmsDb) + " -> " + db (after.rmsDb) + " dBFS; " +
           formatFixed (seconds > 0.0 ? duration / seconds : 0.0, 0) + "x real time";
}
} // namespace

int runJob (const RenderJob& job, int index, VantorelAudioProcessor& processor, const juce::MemoryBlock& settings,
            const RenderOptions& options, Progress& progress)
{
    try
    {
        processor.setStateInformation (settings.getData(), (int) settings.getSize());
        DecodedAudio audio;
        if (job.input == juce::File())
        {
            audio.sampleRate = options.demoRate;
            audio.samples = makeDemoSignal (options.demoRate);
            audio.description = "32-bit float";
        }
        else
        {
            audio = readAudioFile (job.input);
        }

        const auto before = measureLevels (audio.samples);
        const double seconds = renderInPlace (processor, audio.samples, audio.sampleRate, options.blockSize,
                                              [&] (double done) { progress.update (index, done); });
        const auto after = measureLevels (audio.samples);
        writeAudioFile (job.output, audio.samples, audio.sampleRate, job.type, job.depth, ditherSeed);
        progress.update (index, 1.0);
        if (!options.quiet)
            progress.print (stdout, summary (job, audio, before, after, seconds));
        return exitDone;
    }
    catch (const std::exception& e)
    {
        progress.update (index, 1.0);
        progress.print (stderr, std::string ("vantorel-render: error: ") + e.what());
        // An unreadable or unusable input is the user's; anything else failed while writing.
        const bool badInput = dynamic_cast<const InputFileError*> (&e) != nullptr || dynamic_cast<const UsageError*> (&e) != nullptr;
        return badInput ? exitBadInput : exitWriteFailed;
    }
}

int runJobs (const std::vector<RenderJob>& jobs, const juce::MemoryBlock& settings, const RenderOptions& options, int threads,
             Progress& progress)
{
    std::atomic<size_t> next{0};
    std::atomic<int> worst{exitDone};
    const auto work = [&]
    {
        for (auto i = next++; i < jobs.size(); i = next++)
        {
            VantorelAudioProcessor processor;
            const int code = runJob (jobs[i], (int) i, processor, settings, options, progress);
            for (int seen = worst.load(); code > seen && !worst.compare_exchange_weak (seen, code);)
                ;
        }
    };

    std::vector<std::thread> workers;
    for (int t = 1; t < std::min (threads, (int) jobs.size()); ++t)
        workers.emplace_back (work);
    work();
    for (auto& worker : workers)
        worker.join();
    return worst.load();
}
