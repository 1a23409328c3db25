#include "LimiterEnvelope.h"

#include <algorithm>
#include <cmath>

LimiterEnvelope::LimiterEnvelope (int rampSteps, int guardSteps, double releasePerStep)
    : ramp (std::max (rampSteps, 1)), guard (std::max (guardSteps, 0)), hold (std::max (rampSteps, 1) + std::max (guardSteps, 0)),
      recovery ((float) releasePerStep), minima ((size_t) hold + 1), box ((size_t) ramp, 1.0f), boxSum ((double) ramp)
{
}

float LimiterEnvelope::next (float allowed) noexcept
{
    run (&allowed, 1);
    return allowed;
}

void LimiterEnvelope::run (float* values, int n) noexcept
{
    // The state in locals for the loop: through `this`, every frame paid for its stores and reloads.
    Entry* const queue = minima.data();
    const size_t capacity = minima.size(), boxSize = box.size();
    float* const gains = box.data();
    size_t first = head, entries = count, at = boxAt;
    double sum = boxSum;
    float fall = depth;
    int below = boxBelowOne;
    std::int64_t now = step;
    const float keep = recovery;
    const auto wrap = [capacity] (size_t k) { return k >= capacity ? k - capacity : k; }; // a compare, not a division
    for (int i = 0; i < n; ++i)
    {
        const float allowed = values[i];
        if (allowed == 1.0f && 1.0f - fall == 1.0f && below == 0 && entries > 0 && queue[first].value == 1.0f)
        {
            // At rest, each 1 would replace the queue's one entry by itself and write 1 over a 1 in the box.
            int end = i + 1;
            while (end < n && values[end] == 1.0f)
                ++end;
            const auto ones = (std::int64_t) (end - i);
            now += ones;
            entries = 1;
            queue[first] = {now - 1, 1.0f};
            at = (size_t) (((std::int64_t) at + ones) % (std::int64_t) boxSize);
            i = end - 1;
            continue;
        }
        // The smallest allowed gain of the last `hold` steps: a monotonic queue, so each step costs a few compares.
        while (entries > 0 && queue[wrap (first + entries - 1)].value >= allowed)
            --entries;
        queue[wrap (first + entries++)] = {now, allowed};
        if (queue[first].step <= now - hold)
        {
            first = first + 1 == capacity ? 0 : first + 1;
            --entries;
        }
        const float held = queue[first].value;
        // The release never lifts the gain above what the window holds, so the guarantee stays with it;
        // carried as the fall under 1, it costs a product and a compare a step.
        fall = std::max (1.0f - held, fall * keep);
        const float release = 1.0f - fall;
        below += (release < 1.0f ? 1 : 0) - (gains[at] < 1.0f ? 1 : 0);
        sum += (double) release - (double) gains[at];
        gains[at] = release;
        at = at + 1 == boxSize ? 0 : at + 1;
        ++now;
        // Exactly 1 when every gain in the box is 1: a file the limiter never touches passes bit for bit.
        values[i] = sum >= (double) ramp ? 1.0f : (float) (sum / (double) ramp);
    }
    head = first;
    count = entries;
    boxAt = at;
    boxSum = sum;
    depth = fall;
    boxBelowOne = below;
    step = now;
}
