#include "RenderJobs.h"

#include "BlockQueue.h"
#include "DemoSignal.h"
#include "Interruption.h"
#include "Numbers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

namespace
{
/** Frames read, processed and written as one unit; a few of them in flight bound a job's memory. */
constexpr int streamTargetFrames = 16384;
constexpr size_t blocksInFlight = 8;
constexpr size_t queueDepth = 3;
/** Copies in flight to each meter: enough to ride out the meters' uneven pace, bounded all the same. */
constexpr size_t meterBlocks = 6;

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

juce::String shown (const juce::File& file)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
}

std::string db (double value) { return formatFixed (value, 2); }
std::string lu (double value) { return formatFixed (value, 1); }

std::string summary (const RenderResult& r)
{
    const auto speed = [&] (double s) { return formatFixed (s > 0.0 ? r.seconds / s : 0.0, 0); };
    std::string line = r.input.toStdString() + " -> " + r.output.toStdString() + ": " + r.inputDescription.toStdString() + " to " +
                       r.outputDescription.toStdString() + ", " + std::to_string (r.channels) + " ch, " + formatFixed (r.sampleRate, 0) +
                       " Hz, " + formatFixed (r.seconds, 2) + " s; ";
    if (r.measured)
        line += "loudness " + lu (r.before.integratedLufs) + " -> " + lu (r.after.integratedLufs) + " LUFS, range " +
                lu (r.before.rangeLu) + " -> " + lu (r.after.rangeLu) + " LU, true peak " + db (r.before.truePeakDbtp) + " -> " +
                db (r.after.truePeakDbtp) + " dBTP, peak " + db (r.before.samplePeakDbfs) + " -> " + db (r.after.samplePeakDbfs) +
                " dBFS; ";
    if (r.clippedSamples > 0)
        line += std::to_string (r.clippedSamples) + " samples clipped at full scale; ";
    return line + formatFixed (r.wallSeconds, 2) + " s, " + speed (r.wallSeconds) + "x real time (processor alone " +
           speed (r.processorSeconds) + "x)";
}

/** Where a job's audio comes from: a file read a block at a time, or the demo held in memory. */
class Source
{
public:
    explicit Source (const RenderJob& job, double demoRate)
    {
        if (job.input == juce::File())
        {
            demo = makeDemoSignal (demoRate);
            rate = demoRate;
            channels = demo.getNumChannels();
            description = "32-bit float";
            length = demo.getNumSamples();
        }
        else
        {
            file = std::make_unique<AudioReader> (job.input);
            rate = file->getSampleRate();
            channels = file->getNumChannels();
            description = file->getDescription();
            length = file->getLengthHint();
        }
    }

    int read (juce::AudioBuffer<float>& dest, int maxFrames)
    {
        if (file != nullptr)
            return file->read (dest, maxFrames);
        const int n = std::min (maxFrames, demo.getNumSamples() - demoRead);
        for (int ch = 0; ch < channels; ++ch)
            dest.copyFrom (ch, 0, demo, ch, demoRead, n);
        demoRead += n;
        return n;
    }

    double rate = 0.0;
    int channels = 0;
    juce::String description;
    juce::int64 length = 0; ///< frames, as far as the file's header tells

private:
    std::unique_ptr<AudioReader> file;
    juce::AudioBuffer<float> demo;
    int demoRead = 0;
};

struct Block
{
    juce::AudioBuffer<float> audio;
    int frames = 0;
};
using BlockPtr = std::unique_ptr<Block>;

/** The reader and writer threads of one job. Any stage that fails cancels every queue, so the
    others stop at their next block; the first failure is the one reported. */
class Stages
{
public:
    explicit Stages (std::vector<BlockQueue<BlockPtr>*> queuesToCancel) : queues (std::move (queuesToCancel)) {}

    ~Stages()
    {
        // Leaving early (a failure here, or a thread that could not start) must still stop and join the others.
        if (!joined)
            cancelAll();
        join();
    }

    template <typename Fn>
    void start (Fn&& body)
    {
        threads.emplace_back (
            [this, body = std::forward<Fn> (body)]() mutable
            {
                try
                {
                    body();
                }
                catch (...)
                {
                    fail (std::current_exception());
                }
            });
    }

    void fail (std::exception_ptr error)
    {
        {
            const std::lock_guard<std::mutex> lock (failureLock);
            if (failure == nullptr)
                failure = error;
        }
        cancelAll();
    }

    /** Waits for every thread, then rethrows the first failure. */
    void finish()
    {
        join();
        joined = true;
        if (failure != nullptr)
            std::rethrow_exception (failure);
    }

private:
    void cancelAll()
    {
        for (auto* queue : queues)
            queue->cancel();
    }

    void join()
    {
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

    std::vector<BlockQueue<BlockPtr>*> queues;
    std::vector<std::thread> threads;
    std::mutex failureLock;
    std::exception_ptr failure;
    bool joined = false;
};

/** A loudness meter on a thread of its own, fed copies of the stream's blocks through a bounded
    queue: its cost, several times the rest of a render, runs beside the pipeline instead of on
    it, and the two meters and the pipeline share the cores. */
struct MeterFeed
{
    MeterFeed (int channels, double rate, int frames) : meter (channels, rate), spare (meterBlocks), queue (meterBlocks)
    {
        for (size_t i = 0; i < meterBlocks; ++i)
        {
            auto block = std::make_unique<Block>();
            block->audio.setSize (channels, frames);
            spare.push (std::move (block));
        }
    }

    void run()
    {
        while (auto block = queue.pop())
        {
            meter.add ((*block)->audio, (*block)->frames);
            spare.push (std::move (*block));
        }
    }

    LoudnessMeter meter;
    BlockQueue<BlockPtr> spare, queue;
};

RenderResult render (const RenderJob& job, int index, VantorelAudioProcessor& processor, const RenderOptions& options, Progress& progress)
{
    const auto started = Clock::now();
    Source source (job, options.demoRate);
    const int channels = source.channels;

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (!processor.setBusesLayout (layout))
        throw UsageError ("the processor refused the channel layout");

    AudioWriter writer (job.output, channels, source.rate, job.type, job.depth, ditherSeedFor (job.output),
                        options.quality.value_or (defaultQuality));
    const bool measured = measuresLoudness (options);

    // A whole number of host blocks per stream block, so the processor sees full blocks as from a host.
    const int streamFrames = std::max (1, streamTargetFrames / options.blockSize) * options.blockSize;
    BlockQueue<BlockPtr> spare (blocksInFlight), toProcess (queueDepth), toWrite (queueDepth);
    for (size_t i = 0; i < blocksInFlight; ++i)
    {
        auto block = std::make_unique<Block>();
        block->audio.setSize (channels, streamFrames);
        spare.push (std::move (block));
    }
    // The input meter reads the blocks as read; the output meter as the file holds them, after dither and clipping.
    std::optional<MeterFeed> inputMeter, outputMeter;
    std::vector<BlockQueue<BlockPtr>*> queues{&spare, &toProcess, &toWrite};
    if (measured)
    {
        inputMeter.emplace (channels, source.rate, streamFrames);
        outputMeter.emplace (channels, source.rate, streamFrames);
        queues.insert (queues.end(), {&inputMeter->spare, &inputMeter->queue, &outputMeter->spare, &outputMeter->queue});
    }

    double processorSeconds = 0.0;
    juce::int64 framesDone = 0;
    {
        Stages stages (queues);
        try
        {
            if (measured)
            {
                stages.start ([&] { inputMeter->run(); });
                stages.start ([&] { outputMeter->run(); });
            }
            stages.start (
                [&]
                {
                    while (auto block = spare.pop())
                    {
                        stopIfInterrupted();
                        const int frames = (*block)->frames = source.read ((*block)->audio, streamFrames);
                        if (frames == 0)
                            break;
                        if (inputMeter)
                        {
                            auto copy = inputMeter->spare.pop();
                            if (!copy)
                                return;
                            for (int ch = 0; ch < channels; ++ch)
                                (*copy)->audio.copyFrom (ch, 0, (*block)->audio, ch, 0, frames);
                            (*copy)->frames = frames;
                            if (!inputMeter->queue.push (std::move (*copy)))
                                return;
                        }
                        if (!toProcess.push (std::move (*block)))
                            return;
                    }
                    toProcess.close();
                    if (inputMeter)
                        inputMeter->queue.close();
                });
            stages.start (
                [&]
                {
                    while (auto block = toWrite.pop())
                    {
                        stopIfInterrupted();
                        if (outputMeter)
                        {
                            auto asWritten = outputMeter->spare.pop();
                            if (!asWritten)
                                return;
                            writer.write ((*block)->audio, (*block)->frames, &(*asWritten)->audio);
                            (*asWritten)->frames = (*block)->frames;
                            if (!outputMeter->queue.push (std::move (*asWritten)))
                                return;
                        }
                        else
                            writer.write ((*block)->audio, (*block)->frames);
                        spare.push (std::move (*block));
                    }
                    if (outputMeter)
                        outputMeter->queue.close();
                });
        }
        catch (const std::system_error& e)
        {
            throw std::runtime_error ("cannot render '" + job.output.getFullPathName().toStdString() + "': cannot start a thread (" +
                                      e.what() + ")");
        }

        try
        {
            processor.setRateAndBufferSizeDetails (source.rate, options.blockSize);
            processor.prepareToPlay (source.rate, options.blockSize);
            juce::MidiBuffer midi;
            while (auto block = toProcess.pop())
            {
                stopIfInterrupted();
                auto& audio = (*block)->audio;
                const int frames = (*block)->frames;
                const auto blockStarted = Clock::now();
                for (int start = 0; start < frames; start += options.blockSize)
                {
                    juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), channels, start,
                                                   std::min (options.blockSize, frames - start));
                    processor.processBlock (view, midi);
                }
                processorSeconds += secondsSince (blockStarted);
                framesDone += frames;
                if (source.length > 0)
                    progress.update (index, std::min (0.99, (double) framesDone / (double) source.length));
                if (!toWrite.push (std::move (*block)))
                    break;
            }
            toWrite.close();
            processor.releaseResources();
        }
        catch (...)
        {
            stages.fail (std::current_exception());
        }
        stages.finish();
    }
    writer.finish();

    RenderResult result;
    result.input = job.input == juce::File() ? juce::String ("built-in demo") : shown (job.input);
    result.output = shown (job.output);
    result.inputDescription = source.description;
    result.outputDescription = describeOutput (job.type, job.depth);
    result.channels = channels;
    result.sampleRate = source.rate;
    result.seconds = (double) framesDone / source.rate;
    result.processorSeconds = processorSeconds;
    result.quantised = job.depth != BitDepth::float32 && !isLossy (job.type);
    result.clippedSamples = writer.getClippedSamples();
    result.floatPeakDbfs = 20.0 * std::log10 ((double) writer.getFloatPeak());
    result.measured = measured;
    if (measured)
    {
        result.before = inputMeter->meter.figures();
        result.after = outputMeter->meter.figures();
    }
    result.wallSeconds = secondsSince (started);
    return result;
}

int failed (const std::exception& e, int index, Progress& progress)
{
    progress.update (index, 1.0);
    progress.print (stderr, std::string ("vantorel-render: error: ") + e.what());
    // An unreadable or unusable input is the user's; anything else failed while writing or running.
    const bool badInput = dynamic_cast<const InputFileError*> (&e) != nullptr || dynamic_cast<const UsageError*> (&e) != nullptr;
    return badInput ? exitBadInput : exitWriteFailed;
}

std::string jsonString (const juce::String& text)
{
    std::string out = "\"";
    for (const char c : text.toStdString())
    {
        if (c == '"' || c == '\\')
            out += std::string ("\\") + c;
        else if ((unsigned char) c < 0x20)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) (unsigned char) c);
            out += escaped;
        }
        else
            out += c;
    }
    return out + "\"";
}

/** JSON has no infinities: silence's loudness and peaks are null. */
std::string jsonNumber (double value, int decimals) { return std::isfinite (value) ? formatFixed (value, decimals) : "null"; }

std::string jsonLevel (const RenderResult& r, double value) { return r.measured ? jsonNumber (value, 2) : "null"; }
} // namespace

int runJob (const RenderJob& job, int index, VantorelAudioProcessor& processor, const juce::MemoryBlock& settings,
            const RenderOptions& options, Progress& progress, std::optional<RenderResult>& result)
{
    try
    {
        processor.setStateInformation (settings.getData(), (int) settings.getSize());
        result = render (job, index, processor, options, progress);
        progress.update (index, 1.0);
        if (!options.quiet)
            progress.print (stdout, summary (*result));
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

int runJobs (const std::vector<RenderJob>& jobs, const juce::MemoryBlock& settings, const RenderOptions& options, int threads,
             Progress& progress, std::vector<std::optional<RenderResult>>& results, const ProcessorFactory& make, std::vector<int>* codes)
{
    results.assign (jobs.size(), std::nullopt);
    std::vector<int> jobCodes (jobs.size(), exitDone);
    std::atomic<size_t> next{0};
    std::atomic<int> worst{exitDone};
    const auto record = [&] (size_t job, int code)
    {
        jobCodes[job] = code;
        for (int seen = worst.load(); code > seen && !worst.compare_exchange_weak (seen, code);)
            ;
    };
    const auto work = [&]
    {
        for (auto i = next++; i < jobs.size(); i = next++)
        {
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
            record (i, runJob (jobs[i], (int) i, *processor, settings, options, progress, results[i]));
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
    if (codes != nullptr)
        *codes = jobCodes;
    return worst.load();
}

std::string reportJson (const std::vector<std::optional<RenderResult>>& results)
{
    std::string out = "[";
    bool first = true;
    for (const auto& r : results)
    {
        if (!r.has_value())
            continue;
        out += first ? "\n" : ",\n";
        first = false;
        out += "  {\"input\": " + jsonString (r->input) + ", \"output\": " + jsonString (r->output) +
               ", \"input_lufs\": " + jsonLevel (*r, r->before.integratedLufs) +
               ", \"output_lufs\": " + jsonLevel (*r, r->after.integratedLufs) + ", \"input_lra\": " + jsonLevel (*r, r->before.rangeLu) +
               ", \"output_lra\": " + jsonLevel (*r, r->after.rangeLu) +
               ", \"input_true_peak_dbtp\": " + jsonLevel (*r, r->before.truePeakDbtp) +
               ", \"output_true_peak_dbtp\": " + jsonLevel (*r, r->after.truePeakDbtp) +
               ", \"input_peak_dbfs\": " + jsonLevel (*r, r->before.samplePeakDbfs) +
               ", \"output_peak_dbfs\": " + jsonLevel (*r, r->after.samplePeakDbfs) +
               ", \"output_float_peak_dbfs\": " + jsonNumber (r->floatPeakDbfs, 2) +
               ", \"output_clipped_samples\": " + std::to_string (r->clippedSamples) + ", \"channels\": " + std::to_string (r->channels) +
               ", \"sample_rate\": " + formatFixed (r->sampleRate, 0) + ", \"seconds\": " + formatFixed (r->seconds, 3) +
               ", \"wall_seconds\": " + formatFixed (r->wallSeconds, 3) +
               ", \"processor_seconds\": " + formatFixed (r->processorSeconds, 3) + "}";
    }
    return out + (first ? "]\n" : "\n]\n");
}
