#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** The gain a look-ahead limiter applies, one step at a time (a frame, or a block of frames when
    a first pass models the limiter): fed each step's largest allowed gain, it gives the gain for
    the step latency() steps earlier. That gain never exceeds the allowed gain of any step within
    `guard` / 2 steps of it, ramps down over `ramp` steps before a peak (no step, so no click),
    holds, and recovers with a one-pole release. With nothing to limit it is exactly 1. */
class LimiterEnvelope
{
public:
    LimiterEnvelope (int ramp, int guard, double releasePerStep);

    int latency() const noexcept { return ramp - 1 + guard / 2; }

    float next (float allowed) noexcept;

    /** next() on each of `values` in place: allowed gains in, gains out. Runs of 1 met at rest
        (nothing held, released, every gain in the box 1) pass in one step, as next() would pass them. */
    void run (float* values, int n) noexcept;

private:
    struct Entry
    {
        std::int64_t step;
        float value;
    };

    int ramp, guard, hold;
    float recovery; ///< the share of the distance to unity kept at each step of the release
    // The allowed gains of the last `hold` steps, increasing from head to tail: the smallest is at head.
    std::vector<Entry> minima;
    size_t head = 0, count = 0;
    std::vector<float> box; ///< the last `ramp` held gains, averaged
    size_t boxAt = 0;
    double boxSum;
    int boxBelowOne = 0; ///< gains in the box under 1
    float depth = 0.0f;  ///< 1 - the released gain: one product and one compare a step, where the gain itself took four
    std::int64_t step = 0;
};
