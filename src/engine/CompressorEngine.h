#pragma once

#include "BlockKernel.h"
#include "CompressorState.h"
#include "EngineMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vantorel
{

/**
    The per-sample engine. Processes n frames in place and returns how many pins are active
    after the last one (0..10).

    `readKnobs` is called once per frame with a KnobValues to fill, so automation acts at the
    very next sample. `right` is null for a mono block; the left sample then also serves as the
    right one for level detection. Samples may be float or double; all arithmetic is double
    precision and nothing is allocated.

    Frames are read ahead in runs of equal knob values (at most BlockKernel::maxRun frames);
    each run is processed with the values derived once for it.
*/
/** Bitwise equality of two knob sets, written out field by field so that it compiles to a
    handful of straight-line compares (and, inlined, to compares of registers). */
inline bool sameKnobs (const KnobValues& a, const KnobValues& b) noexcept
{
    const auto differ = [] (float x, float y)
    {
        std::uint32_t u, v;
        std::memcpy (&u, &x, sizeof u);
        std::memcpy (&v, &y, sizeof v);
        return u ^ v;
    };
    std::uint32_t diff = differ (a.input, b.input) | differ (a.shape, b.shape) | differ (a.attack, b.attack) |
                         differ (a.release, b.release) | differ (a.output, b.output);
    diff |= differ (a.pins[0], b.pins[0]) | differ (a.pins[1], b.pins[1]) | differ (a.pins[2], b.pins[2]) | differ (a.pins[3], b.pins[3]) |
            differ (a.pins[4], b.pins[4]);
    diff |= differ (a.pins[5], b.pins[5]) | differ (a.pins[6], b.pins[6]) | differ (a.pins[7], b.pins[7]) | differ (a.pins[8], b.pins[8]) |
            differ (a.pins[9], b.pins[9]);
    return diff == 0;
}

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

template <typename Sample, typename ReadKnobs>
VANTOREL_SCALAR_KNOBS int processFrames (CompressorState& state, ReadKnobs&& readKnobs, double sampleRate, Sample* left,
                                         typename NonDeduced<Sample>::type* right, int numFrames) noexcept
{
    if (!(std::isfinite (sampleRate) && sampleRate > 0.0))
        sampleRate = 0.0;

    BlockKernel kernel (state, sampleRate, right != nullptr);
    KnobValues current, next;
    int activePins = 0;
    bool haveNext = false;

    for (int start = 0; start < numFrames;)
    {
        if (haveNext)
            current = next;
        else
            readKnobs (current);
        haveNext = false;

        const int limit = std::min (numFrames, start + BlockKernel::maxRun);
        int end = start + 1;
        for (; end < limit; ++end)
        {
            readKnobs (next);
            if (!sameKnobs (next, current))
            {
                haveNext = true;
                break;
            }
        }

        activePins = kernel.run (current, left + start, right != nullptr ? right + start : nullptr, end - start);
        start = end;
    }

    return activePins;
}

} // namespace vantorel
