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
    const auto capacity = minima.size();
    // Wrapped by a compare, not a division: this runs for every frame of every stage.
    const auto at = [&] (size_t i) -> Entry&
    {
        const size_t k = head + i;
        return minima[k >= capacity ? k - capacity : k];
    };
    // The smallest allowed gain of the last `hold` steps: a monotonic queue, so each step costs a few compares.
    while (count > 0 && at (count - 1).value >= allowed)
        --count;
    at (count++) = {step, allowed};
    if (at (0).step <= step - hold)
    {
        head = head + 1 == capacity ? 0 : head + 1;
        --count;
    }
    const float held = at (0).value;
    // The release never lifts the gain above what the window holds, so the guarantee stays with it.
    released = std::min (held, 1.0f - (1.0f - released) * recovery);
    boxBelowOne += (released < 1.0f ? 1 : 0) - (box[boxAt] < 1.0f ? 1 : 0);
    boxSum += (double) released - (double) box[boxAt];
    box[boxAt] = released;
    boxAt = boxAt + 1 == box.size() ? 0 : boxAt + 1;
    ++step;
    // Exactly 1 when every gain in the box is 1: a file the limiter never touches passes bit for bit.
    return boxSum >= (double) ramp ? 1.0f : (float) (boxSum / (double) ramp);
}

void LimiterEnvelope::run (float* values, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const bool atRest = released == 1.0f && boxBelowOne == 0 && count > 0 && minima[head].value == 1.0f;
        if (!atRest || values[i] != 1.0f)
        {
            values[i] = next (values[i]);
            continue;
        }
        // At rest, each 1 would replace the queue's one entry by itself and write 1 over a 1 in the box.
        int end = i + 1;
        while (end < n && values[end] == 1.0f)
            ++end;
        const auto ones = (std::int64_t) (end - i);
        step += ones;
        count = 1;
        minima[head] = {step - 1, 1.0f};
        boxAt = (size_t) (((std::int64_t) boxAt + ones) % (std::int64_t) box.size());
        i = end - 1;
    }
}
