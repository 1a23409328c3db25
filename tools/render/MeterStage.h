#pragma once

#include "GatedLoudness.h"
#include "Loudness.h"
#include "StageThreads.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

/** Copies in flight to each meter: enough to ride out the meters' uneven pace, bounded all the same. */
constexpr size_t meterBlocks = 6;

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

/** A meter's two halves, loudness and peaks, read together once the feeds are done. The loudness
    half is libebur128's (integrated loudness and range) or, when only the integrated loudness is
    wanted, our own GatedLoudness, which costs a fraction of it. */
struct MeterPair
{
    std::shared_ptr<LoudnessMeter> loudness, peaks;
    std::shared_ptr<GatedLoudness> integrated;
};

/** What a meter reads: everything, or the integrated loudness and the peaks alone. */
enum class MeterReads
{
    everything,
    integratedAndPeaks
};

/** A loudness meter's two halves, made into `into`, whose figures are read once the feeds are done. */
std::pair<Feed, Feed> feedsOf (int channels, double rate, MeterPair& into, MeterReads reads = MeterReads::everything);

/** The figures of both halves, as one meter gives them (a range of 0 when it was not read). */
LoudnessFigures figuresOf (const MeterPair& meters);
