#pragma once

#include "BlockKernel.h"
#include "CompressorState.h"
#include "EngineMath.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vantorel
{

template <typename T>
struct NonDeduced
{
    using type = T;
};

#if defined(__GNUC__) && !defined(__clang__)
// GCC would pack each frame's fifteen knob values into vector registers, one shuffle per
// value, which costs more than the plain stores and compares it feeds.
#define VANTOREL_SCALAR_KNOBS __attribute__ ((optimize ("no-tree-slp-vectorize")))
#else
#define VANTOREL_SCALAR_KNOBS
#endif

/** A knob source for callers that can only read values: it reads all fifteen at every frame. */
template <typename ReadKnobs>
struct ReadAtEveryFrame
{
    ReadKnobs& read;

    /** Fills `knobs` with the values in force now; says whether they may differ from before. */
    bool poll (KnobValues& knobs) noexcept
    {
        read (knobs);
        return true;
    }
};

/** The first frame in [from, limit) before which `source` gives values other than `current`
    (then in `next`), or `limit`. Polls each frame once. */
template <typename KnobSource>
inline int nextChange (KnobSource& source, KnobValues& next, const KnobValues& current, int from, int limit) noexcept
{
    for (int frame = from; frame < limit; ++frame)
        if (source.poll (next) && !sameKnobs (next, current))
            return frame;
    return limit;
}

/** nextChange in a function of its own, for sources whose poll is a load and a compare while the
    values stand still (they say so by `static constexpr bool pollsByChangeCount = true`): inlined
    into the engine's loop, that loop's counter would live in memory for want of registers, costing
    several cycles a frame where one suffices. Sources that read every value at every poll gain more
    from being inlined. */
template <typename KnobSource>
[[gnu::noinline]] int nextChangeOutOfLine (KnobSource& source, KnobValues& next, const KnobValues& current, int from, int limit) noexcept
{
    return nextChange (source, next, current, from, limit);
}

template <typename KnobSource, typename = void>
struct PollsByChangeCount : std::false_type
{
};

template <typename KnobSource>
struct PollsByChangeCount<KnobSource, std::void_t<decltype (KnobSource::pollsByChangeCount)>>
    : std::bool_constant<KnobSource::pollsByChangeCount>
{
};

/**
    The per-sample engine. Processes n frames in place and returns how many pins are active
    after the last one (0..10).

    `source.poll (knobs)` is asked before every frame whether the knob values may have changed,
    and fills `knobs` when it says so: a value written before a frame acts at that frame. A source
    that knows when values change (a change count) answers with one comparison while they stand
    still. `current` holds the values in force and lives with the caller from block to block.

    `right` is null for a mono block; the left sample then also serves as the right one for level
    detection. Samples may be float or double; all arithmetic is double precision and nothing is
    allocated. Frames are read ahead in runs of equal knob values (at most BlockKernel::maxRun
    frames); each run is processed with the values derived for it.
*/
template <typename Sample, typename KnobSource>
VANTOREL_SCALAR_KNOBS int processFramesFrom (CompressorState& state, KnobSource& source, KnobValues& current, double sampleRate,
                                             Sample* left, typename NonDeduced<Sample>::type* right, int numFrames) noexcept
{
    if (!(std::isfinite (sampleRate) && sampleRate > 0.0))
        sampleRate = 0.0;

    BlockKernel kernel (state, sampleRate, right != nullptr);
    KnobValues next;
    int activePins = 0;
    bool haveNext = false;

    for (int start = 0; start < numFrames;)
    {
        if (haveNext)
            current = next;
        else
            source.poll (current);

        const int limit = std::min (numFrames, start + BlockKernel::maxRun);
        int end;
        if constexpr (PollsByChangeCount<KnobSource>::value)
            end = nextChangeOutOfLine (source, next, current, start + 1, limit);
        else
            end = nextChange (source, next, current, start + 1, limit);
        haveNext = end < limit;

        activePins = kernel.run (current, left + start, right != nullptr ? right + start : nullptr, end - start);
        start = end;
    }

    return activePins;
}

/** The engine with `readKnobs (KnobValues&)` called at every frame. */
template <typename Sample, typename ReadKnobs>
int processFrames (CompressorState& state, ReadKnobs&& readKnobs, double sampleRate, Sample* left, typename NonDeduced<Sample>::type* right,
                   int numFrames) noexcept
{
    ReadAtEveryFrame<std::remove_reference_t<ReadKnobs>> source{readKnobs};
    KnobValues current;
    return processFramesFrom (state, source, current, sampleRate, left, right, numFrames);
}

} // namespace vantorel
