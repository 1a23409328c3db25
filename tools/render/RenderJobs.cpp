#include "RenderJobs.h"

#include "BlockQueue.h"
#include "DemoSignal.h"
#include "Interruption.h"
#include "Numbers.h"
#include "TruePeakLimiter.h"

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
    if (r.normalisation.has_value())
    {
        const auto& n = *r.normalisation;
        // Read from the file as written when the meters ran; otherwise the first pass moved by the gain, which is exact for a linear gain.
        line += describeNormalisation (n,
                                       r.outputMeasured ? r.after.integratedLufs
                                       : n.album        ? r.firstPassLufs + n.gainDb
                                                        : n.expectedLufs(),
                                       r.outputMeasured ? r.after.truePeakDbtp : r.firstPassTruePeak + n.gainDb, r.outputMeasured) +
                "; ";
        if (n.limiter && n.outcome != NormaliseOutcome::undefinedLoudness)
            line += r.limiterShare > 0.0 ? "limiter: largest reduction " + formatFixed (r.limiterReductionDb, 2) + " dB, acting " +
                                               formatFixed (100.0 * r.limiterShare, 1) + "% of the time; "
                                         : std::string ("limiter: never acted; ");
    }
    if (r.lossy && r.outputMeasured)
        line += "output figures before encoding; ";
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
            depth = file->getBitDepth();
            tags = file->getTags();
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
    std::optional<BitDepth> depth = BitDepth::float32;
    AudioTags tags;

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

/** Half a loudness meter on a thread of its own, fed copies of the stream's blocks through a
    bounded queue: its cost runs beside the pipeline instead of on it, so that a measured render
    takes only a fraction longer than a plain one (docs/performance.md). */
using Feed = std::function<void (const juce::AudioBuffer<float>&, int)>;

struct MeterFeed
{
    MeterFeed (int channels, int frames, Feed addToUse) : add (std::move (addToUse)), spare (meterBlocks), queue (meterBlocks)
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
            add ((*block)->audio, (*block)->frames);
            spare.push (std::move (*block));
        }
    }

    Feed add;
    BlockQueue<BlockPtr> spare, queue;
};

/** One side's meter as two halves on two threads, loudness and peaks: together they took longer
    than the rest of a render, and on their own threads they keep pace with it. */
struct SplitMeter
{
    SplitMeter (int channels, int frames, Feed loudnessHalf, Feed peaksHalf)
        : loudness (channels, frames, std::move (loudnessHalf)), peaks (channels, frames, std::move (peaksHalf))
    {
    }

    std::vector<BlockQueue<BlockPtr>*> queues() { return {&loudness.spare, &loudness.queue, &peaks.spare, &peaks.queue}; }

    /** A block to fill with what the meters are to read; none once the run is cancelled. */
    std::optional<BlockPtr> take() { return loudness.spare.pop(); }

    /** Hands a filled block to both halves; false once the run is cancelled. */
    bool give (BlockPtr block, int channels)
    {
        auto copy = peaks.spare.pop();
        if (!copy)
            return false;
        for (int ch = 0; ch < channels; ++ch)
            (*copy)->audio.copyFrom (ch, 0, block->audio, ch, 0, block->frames);
        (*copy)->frames = block->frames;
        return peaks.queue.push (std::move (*copy)) && loudness.queue.push (std::move (block));
    }

    void close()
    {
        loudness.queue.close();
        peaks.queue.close();
    }

    MeterFeed loudness, peaks;
};

/** One pass over a job: a first pass of a loudness target only measures the processor's output;
    a writing pass applies `gain` after the processor and writes the file. */
using MeterPair = std::pair<std::shared_ptr<LoudnessMeter>, std::shared_ptr<LoudnessMeter>>;

/** A loudness meter's two halves, made into `into`, whose figures are read once the feeds are done. */
std::pair<Feed, Feed> feedsOf (int channels, double rate, MeterPair& into)
{
    into.first = std::make_shared<LoudnessMeter> (channels, rate, LoudnessMeter::Reads::loudness);
    into.second = std::make_shared<LoudnessMeter> (channels, rate, LoudnessMeter::Reads::peaks);
    return {[m = into.first] (const juce::AudioBuffer<float>& a, int n) { m->add (a, n); },
            [m = into.second] (const juce::AudioBuffer<float>& a, int n) { m->add (a, n); }};
}

LoudnessFigures figuresOf (const MeterPair& meters)
{
    auto result = meters.first->figures();
    const auto peakFigures = meters.second->figures();
    result.truePeakDbtp = peakFigures.truePeakDbtp;
    result.samplePeakDbfs = peakFigures.samplePeakDbfs;
    return result;
}

struct Pass
{
    bool writes = true;
    double gain = 1.0;
    std::optional<double> limitTo;                 ///< the true-peak limiter's ceiling in dBTP, when it runs
    double progressFrom = 0.0, progressSpan = 1.0; ///< the share of the job's progress bar this pass fills
};

RenderResult render (const RenderJob& job, int index, VantorelAudioProcessor& processor, const RenderOptions& options, Progress& progress,
                     const Pass& pass = {}, std::shared_ptr<FirstPassRecord>* firstPassRecord = nullptr)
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

    const BitDepth depth = job.depthFromInput ? depthKept (job.type, source.depth) : job.depth;
    std::optional<AudioWriter> writer;
    if (pass.writes)
        writer.emplace (job.output, channels, source.rate, job.type, depth, ditherSeedFor (job.output),
                        options.quality.value_or (defaultQuality), source.tags, options.mp3Bitrate);
    // A first pass records the output only; a writing pass meters both sides when figures are wanted,
    // and the output whenever the limiter runs, since its figures can then only be read.
    const bool measured = pass.writes && measuresLoudness (options);
    const bool outputMeasured = measured || (pass.writes && pass.limitTo.has_value());
    const float gain = (float) pass.gain;
    std::optional<TruePeakLimiter> limiter;
    if (pass.limitTo.has_value())
        limiter.emplace (channels, source.rate, *pass.limitTo);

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
    std::optional<SplitMeter> inputMeter, outputMeter;
    MeterPair inputMeters, outputMeters;
    std::shared_ptr<FirstPassRecord> record;
    std::vector<BlockQueue<BlockPtr>*> queues{&spare, &toProcess, &toWrite};
    if (!pass.writes)
    {
        record = std::make_shared<FirstPassRecord> (channels, source.rate);
        outputMeter.emplace (
            channels, streamFrames, [record] (const juce::AudioBuffer<float>& a, int n) { record->addLoudness (a, n); },
            [record] (const juce::AudioBuffer<float>& a, int n) { record->addPeaks (a, n); });
    }
    else if (outputMeasured)
    {
        auto feeds = feedsOf (channels, source.rate, outputMeters);
        outputMeter.emplace (channels, streamFrames, std::move (feeds.first), std::move (feeds.second));
    }
    if (outputMeter)
        for (auto* queue : outputMeter->queues())
            queues.push_back (queue);
    if (measured)
    {
        auto feeds = feedsOf (channels, source.rate, inputMeters);
        inputMeter.emplace (channels, streamFrames, std::move (feeds.first), std::move (feeds.second));
        for (auto* queue : inputMeter->queues())
            queues.push_back (queue);
    }

    double processorSeconds = 0.0;
    juce::int64 framesDone = 0;
    {
        Stages stages (queues);
        try
        {
            for (auto* meter : {&inputMeter, &outputMeter})
                if (meter->has_value())
                {
                    stages.start ([&feed = (*meter)->loudness] { feed.run(); });
                    stages.start ([&feed = (*meter)->peaks] { feed.run(); });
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
                            auto copy = inputMeter->take();
                            if (!copy)
                                return;
                            for (int ch = 0; ch < channels; ++ch)
                                (*copy)->audio.copyFrom (ch, 0, (*block)->audio, ch, 0, frames);
                            (*copy)->frames = frames;
                            if (!inputMeter->give (std::move (*copy), channels))
                                return;
                        }
                        if (!toProcess.push (std::move (*block)))
                            return;
                    }
                    toProcess.close();
                    if (inputMeter)
                        inputMeter->close();
                });
            stages.start (
                [&]
                {
                    while (auto block = toWrite.pop())
                    {
                        stopIfInterrupted();
                        if (outputMeter)
                        {
                            auto asWritten = outputMeter->take();
                            if (!asWritten)
                                return;
                            if (writer)
                                writer->write ((*block)->audio, (*block)->frames, &(*asWritten)->audio);
                            else
                                for (int ch = 0; ch < channels; ++ch)
                                    (*asWritten)->audio.copyFrom (ch, 0, (*block)->audio, ch, 0, (*block)->frames);
                            (*asWritten)->frames = (*block)->frames;
                            if (!outputMeter->give (std::move (*asWritten), channels))
                                return;
                        }
                        else
                            writer->write ((*block)->audio, (*block)->frames);
                        spare.push (std::move (*block));
                    }
                    if (outputMeter)
                        outputMeter->close();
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
                // The normalising gain: one exact factor after the processor, before dither and encoding.
                if (gain != 1.0f)
                    audio.applyGain (0, frames, gain);
                framesDone += frames;
                if (source.length > 0)
                    progress.update (index,
                                     pass.progressFrom + pass.progressSpan * std::min (0.99, (double) framesDone / (double) source.length));
                if (limiter)
                    (*block)->frames = limiter->process (audio, frames);
                if ((*block)->frames == 0)
                    spare.push (std::move (*block));
                else if (!toWrite.push (std::move (*block)))
                    break;
            }
            // The frames the limiter's look-ahead still holds, so the output is as long as the input.
            if (limiter && framesDone > 0)
                if (auto tail = spare.pop())
                {
                    (*tail)->frames = limiter->flush ((*tail)->audio);
                    toWrite.push (std::move (*tail));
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
    if (writer && framesDone == 0)
    {
        // Some types cannot be written empty; the input is what lacks, not the disk.
        try
        {
            writer->finish();
        }
        catch (const AudioFileError&)
        {
            throw InputFileError (("'" + job.input.getFullPathName() + "' has no audio frames; " + describeOutput (job.type, depth) +
                                   " cannot be written empty")
                                      .toStdString());
        }
    }
    else if (writer)
        writer->finish();

    RenderResult result;
    result.input = job.input == juce::File() ? juce::String ("built-in demo") : shown (job.input);
    result.output = shown (job.output);
    result.inputDescription = source.description;
    result.outputDescription = describeOutput (job.type, depth);
    result.channels = channels;
    result.sampleRate = source.rate;
    result.seconds = (double) framesDone / source.rate;
    result.processorSeconds = processorSeconds;
    result.lossy = isLossy (job.type);
    result.quantised = depth != BitDepth::float32 && !isLossy (job.type);
    result.clippedSamples = writer ? writer->getClippedSamples() : 0;
    result.floatPeakDbfs = writer ? 20.0 * std::log10 ((double) writer->getFloatPeak()) : -INFINITY;
    result.measured = measured;
    result.outputMeasured = outputMeasured;
    if (outputMeasured)
        result.after = figuresOf (outputMeters);
    if (measured)
        result.before = figuresOf (inputMeters);
    if (record)
    {
        record->finish();
        result.after.integratedLufs = record->integratedLufs();
        result.after.truePeakDbtp = record->truePeakDbtp();
        if (firstPassRecord != nullptr)
            *firstPassRecord = record;
    }
    if (limiter)
    {
        result.limiterReductionDb = limiter->largestReductionDb();
        result.limiterShare = framesDone > 0 ? (double) limiter->framesLimited() / (double) framesDone : 0.0;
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
std::string jsonOutputLevel (const RenderResult& r, double value) { return r.outputMeasured ? jsonNumber (value, 2) : "null"; }

std::string jsonLimiter (const RenderResult& r)
{
    const bool ran =
        r.normalisation.has_value() && r.normalisation->limiter && r.normalisation->outcome != NormaliseOutcome::undefinedLoudness;
    return ", \"limiter\": " + std::string (ran ? "true" : "false") +
           ", \"limiter_max_reduction_db\": " + (ran ? jsonNumber (r.limiterReductionDb, 2) : "null") +
           ", \"limiter_active_share\": " + (ran ? jsonNumber (r.limiterShare, 4) : "null") +
           ", \"output_figures\": " + (r.lossy ? "\"before_encoding\"" : "\"as_written\"");
}

/** The loudness target's figures: null without one; the album's beside the file's under --album. */
std::string jsonTarget (const RenderResult& r)
{
    if (!r.normalisation.has_value())
        return ", \"target_lufs\": null, \"normalise_gain_db\": null, \"target_reached\": null";
    const auto& n = *r.normalisation;
    const char* limit = n.outcome == NormaliseOutcome::reached           ? "null"
                        : n.outcome == NormaliseOutcome::truePeakCeiling ? "\"true_peak_ceiling\""
                                                                         : "\"loudness_undefined\"";
    std::string out = ", \"target_lufs\": " + jsonNumber (n.targetLufs, 2) + ", \"normalise_gain_db\": " + jsonNumber (n.gainDb, 3) +
                      ", \"target_reached\": " + (n.reached() ? "true" : "false") + ", \"target_limited_by\": " + limit +
                      ", \"max_true_peak_dbtp\": " + jsonNumber (n.ceilingDbtp, 2) +
                      ", \"first_pass_lufs\": " + jsonNumber (r.firstPassLufs, 2) +
                      ", \"first_pass_true_peak_dbtp\": " + jsonNumber (r.firstPassTruePeak, 2);
    if (n.album)
        out += ", \"album_files\": " + std::to_string (n.albumFiles) + ", \"album_first_pass_lufs\": " + jsonNumber (n.measuredLufs, 2) +
               ", \"album_lufs\": " +
               jsonNumber (n.reached() || n.outcome == NormaliseOutcome::truePeakCeiling ? n.expectedLufs() : -INFINITY, 2) +
               ", \"album_true_peak_dbtp\": " + jsonNumber (n.expectedTruePeak(), 2);
    return out;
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
    const auto measured = render (job, index, processor, options, progress, pass, &record);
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
                                              : normalisationFor (first.figures.integratedLufs, first.figures.truePeakDbtp,
                                                                  *options.targetLufs, truePeakCeiling (options));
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
        result = render (job, index, processor, options, progress, pass);
        result->normalisation = normalisation;
        result->firstPassLufs = first.figures.integratedLufs;
        result->firstPassTruePeak = first.figures.truePeakDbtp;
        result->wallSeconds += first.wallSeconds; // the summary's speed is that of both passes
        progress.update (index, 1.0);
        if (!options.quiet)
        {
            progress.print (stdout, summary (*result));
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
                                    passes[i]->record.reset(); // the album keeps only the gating blocks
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
               ", \"output_lufs\": " + jsonOutputLevel (*r, r->after.integratedLufs) +
               ", \"input_lra\": " + jsonLevel (*r, r->before.rangeLu) + ", \"output_lra\": " + jsonLevel (*r, r->after.rangeLu) +
               ", \"input_true_peak_dbtp\": " + jsonLevel (*r, r->before.truePeakDbtp) +
               ", \"output_true_peak_dbtp\": " + jsonOutputLevel (*r, r->after.truePeakDbtp) +
               ", \"input_peak_dbfs\": " + jsonLevel (*r, r->before.samplePeakDbfs) +
               ", \"output_peak_dbfs\": " + jsonLevel (*r, r->after.samplePeakDbfs) +
               ", \"output_float_peak_dbfs\": " + jsonNumber (r->floatPeakDbfs, 2) +
               ", \"output_clipped_samples\": " + std::to_string (r->clippedSamples) + ", \"channels\": " + std::to_string (r->channels) +
               ", \"sample_rate\": " + formatFixed (r->sampleRate, 0) + ", \"seconds\": " + formatFixed (r->seconds, 3) +
               ", \"wall_seconds\": " + formatFixed (r->wallSeconds, 3) +
               ", \"processor_seconds\": " + formatFixed (r->processorSeconds, 3) + jsonTarget (*r) + jsonLimiter (*r) + "}";
    }
    return out + (first ? "]\n" : "\n]\n");
}
