#pragma once

#include "GatedLoudness.h"
#include "Loudness.h"
#include "StageThreads.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

/** Copies in flight to each meter: enough to ride out the meters' uneven pace, bounded all the same. */
constexpr size_t meterBlocks = 6;

/** Half a loudness meter on a thread of its own, fed the stream's blocks through a bounded queue:
    its cost runs beside the pipeline instead of on it, so that a measured render takes only a
    fraction longer than a plain one (docs/performance.md). */
using Feed = std::function<void (const juce::AudioBuffer<float>&, int)>;

/** A block both halves of a meter read, and only read; the last to let go sends it home. */
using SharedBlock = std::shared_ptr<const Block>;

struct MeterFeed
{
    MeterFeed (Feed addToUse) : add (std::move (addToUse)), queue (meterBlocks) {}

    void run()
    {
        while (auto block = queue.pop())
            add ((*block)->audio, (*block)->frames);
    }

    Feed add;
    BlockQueue<SharedBlock> queue;
};

/** One side's meter as two halves on two threads, loudness and peaks: together they took longer
    than the rest of a render, and on their own threads they keep pace with it. Both read the one
    block given, so it is neither copied for them nor copied again for the second half. */
struct SplitMeter
{
    /** `copies` blocks of `frames` frames are kept for take(), for a side whose blocks go on elsewhere. */
    SplitMeter (int channels, int frames, Feed loudnessHalf, Feed peaksHalf, size_t copies = 0)
        : pool (std::max<size_t> (copies, 1)), loudness (std::move (loudnessHalf)), peaks (std::move (peaksHalf))
    {
        for (size_t i = 0; i < copies; ++i)
        {
            auto block = std::make_unique<Block>();
            block->audio.setSize (channels, frames);
            pool.push (std::move (block));
        }
    }

    std::vector<CancellableQueue*> queues() { return {&pool, &loudness.queue, &peaks.queue}; }

    /** A block of the pool to fill with what the meters are to read; none once the run is cancelled. */
    std::optional<BlockPtr> take() { return pool.pop(); }

    /** Hands a filled block of the pool to both halves; false once the run is cancelled. */
    bool give (BlockPtr block) { return give (std::move (block), pool); }

    /** Hands a filled block to both halves, which send it back to `home` (with room for it) once
        both have read it; false once the run is cancelled. */
    bool give (BlockPtr block, BlockQueue<BlockPtr>& home)
    {
        SharedBlock shared (block.release(), [&home] (const Block* done) { home.push (BlockPtr (const_cast<Block*> (done))); });
        return peaks.queue.push (shared) && loudness.queue.push (std::move (shared));
    }

    void close()
    {
        loudness.queue.close();
        peaks.queue.close();
    }

    // Declared first, so that blocks the halves still hold when a run ends find it there.
    BlockQueue<BlockPtr> pool;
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
