#include "RenderPass.h"

#include "GainAndLimit.h"
#include "Interruption.h"
#include "MeterStage.h"
#include "ProcessStage.h"
#include "RenderSource.h"
#include "StageThreads.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
/** Frames read, processed and written as one unit; a few of them in flight bound a job's memory. */
constexpr int streamTargetFrames = 16384;
/** A loudness target's passes, with more stages to hand each block along, take blocks this many
    times longer: a quarter of the hand-offs and wake-ups. */
constexpr int targetBlockFactor = 4;
// The `spare` queue is given room for all eight blocks, so a returned block has a place. At 48
// kHz, eight blocks of 16384 frames are 131072 frames, about 2.7 seconds of audio; the meters'
// copies come on top.
constexpr size_t blocksInFlight = 8;
constexpr size_t queueDepth = 3;

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

juce::String shown (const juce::File& file)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
}
} // namespace

RenderResult renderPass (const RenderJob& job, int index, VantorelAudioProcessor& processor, const RenderOptions& options,
                         Progress& progress, const Pass& pass, std::shared_ptr<FirstPassRecord>* firstPassRecord)
{
    const auto started = Clock::now();
    RenderSource source (job, options.demoRate);
    const int channels = source.channels;

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (!processor.setBusesLayout (layout))
        throw UsageError ("the processor refused the channel layout");

    const BitDepth depth = job.depthFromInput ? depthKept (job.type, source.depth) : job.depth;
    // A whole number of host blocks per stream block, so the processor sees full blocks as from a host.
    const int plainFrames = std::max (1, streamTargetFrames / options.blockSize) * options.blockSize;
    std::optional<AudioWriter> writer;
    GainAndLimit gainAndLimit (channels, source.rate, pass.gain, pass.limitTo);
    if (pass.writes)
        writer.emplace (job.output, channels, source.rate, job.type, depth, ditherSeedFor (job.output),
                        options.quality.value_or (defaultQuality), source.tags, options.mp3Bitrate);
    // The dither drawn in the runs a plain render's blocks make, the first shortened by the limiter's
    // look-ahead as that block was, so that the bytes are the same whatever the blocks.
    if (writer)
        writer->setDitherRuns (plainFrames, plainFrames - gainAndLimit.latency() % plainFrames);
    // A first pass records the output only; a writing pass meters both sides when figures are wanted,
    // and the output whenever the limiter runs, since its figures can then only be read.
    const bool measured = pass.writes && measuresLoudness (options);
    const bool outputMeasured = measured || (pass.writes && pass.limitTo.has_value());

    const bool toTarget = !pass.writes || pass.limitTo.has_value() || pass.gain != 1.0;
    const int streamFrames = toTarget ? targetBlockFactor * plainFrames : plainFrames;
    BlockQueue<BlockPtr> spare (blocksInFlight), toProcess (queueDepth), toWrite (queueDepth);
    for (size_t i = 0; i < blocksInFlight; ++i)
    {
        auto block = std::make_unique<Block>();
        block->audio.setSize (channels, streamFrames);
        spare.push (std::move (block));
    }
    // The input meter reads copies of the blocks as read; the output meter the blocks themselves, as
    // the file holds them after dither and clipping, and sends them back to `spare` once read.
    std::optional<SplitMeter> inputMeter, outputMeter;
    MeterPair inputMeters, outputMeters;
    std::shared_ptr<FirstPassRecord> record;
    std::vector<CancellableQueue*> queues{&spare, &toProcess, &toWrite};
    if (!pass.writes)
    {
        // Its sums folded where a plain render's blocks end, as they were when a first pass streamed those.
        record = std::make_shared<FirstPassRecord> (channels, source.rate, plainFrames);
        outputMeter.emplace (
            channels, streamFrames, [record] (const juce::AudioBuffer<float>& a, int n) { record->addLoudness (a, n); },
            [record] (const juce::AudioBuffer<float>& a, int n) { record->addPeaks (a, n); });
    }
    else if (outputMeasured)
    {
        // Without the full figures the summary wants the output's integrated loudness alone, not its range.
        auto feeds = feedsOf (channels, source.rate, outputMeters, measured ? MeterReads::everything : MeterReads::integratedAndPeaks);
        outputMeter.emplace (channels, streamFrames, std::move (feeds.first), std::move (feeds.second));
    }
    if (outputMeter)
        for (auto* queue : outputMeter->queues())
            queues.push_back (queue);
    if (measured)
    {
        auto feeds = feedsOf (channels, source.rate, inputMeters);
        inputMeter.emplace (channels, streamFrames, std::move (feeds.first), std::move (feeds.second), meterBlocks);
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
                            if (!inputMeter->give (std::move (*copy)))
                                return;
                        }
                        if (!toProcess.push (std::move (*block)))
                            return;
                    }
                    toProcess.close();
                    if (inputMeter)
                        inputMeter->close();
                });
            // A first pass writes nothing: the processor hands its blocks to the record's meter itself.
            if (writer)
                stages.start (
                    [&]
                    {
                        while (auto block = toWrite.pop())
                        {
                            stopIfInterrupted();
                            if (outputMeter)
                            {
                                // Written over in place with what the file holds, which the meter then reads.
                                writer->write ((*block)->audio, (*block)->frames, &(*block)->audio);
                                if (!outputMeter->give (std::move (*block), spare))
                                    return;
                            }
                            else
                            {
                                writer->write ((*block)->audio, (*block)->frames);
                                spare.push (std::move (*block));
                            }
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
            ProcessStage process (processor, source.rate, options.blockSize);
            const auto forward = [&] (BlockPtr block)
            { return writer ? toWrite.push (std::move (block)) : outputMeter->give (std::move (block), spare); };
            while (auto block = toProcess.pop())
            {
                stopIfInterrupted();
                const int frames = (*block)->frames;
                processorSeconds += process.process ((*block)->audio, frames);
                framesDone += frames;
                if (source.length > 0)
                    progress.update (index,
                                     pass.progressFrom + pass.progressSpan * std::min (0.99, (double) framesDone / (double) source.length));
                (*block)->frames = gainAndLimit.process ((*block)->audio, frames);
                if ((*block)->frames == 0)
                    spare.push (std::move (*block));
                else if (!forward (std::move (*block)))
                    break;
            }
            // The frames the limiter's look-ahead still holds, so the output is as long as the input.
            if (gainAndLimit.limits() && framesDone > 0)
                if (auto tail = spare.pop())
                {
                    (*tail)->frames = gainAndLimit.flush ((*tail)->audio);
                    forward (std::move (*tail));
                }
            toWrite.close();
            if (!writer)
                outputMeter->close();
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
    if (gainAndLimit.limits())
    {
        result.limiterReductionDb = gainAndLimit.largestReductionDb();
        result.limiterShare = framesDone > 0 ? (double) gainAndLimit.framesLimited() / (double) framesDone : 0.0;
    }
    result.wallSeconds = secondsSince (started);
    return result;
}
