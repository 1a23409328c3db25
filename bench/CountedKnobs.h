#pragma once

#include "engine/EngineMath.h"

#include <atomic>
#include <cstdint>
#include <limits>

/** Knobs that stand still, polled as the processor polls its parameters: a change count read at
    every frame, the values read again only when it moved. */
struct CountedKnobs
{
    static constexpr bool pollsByChangeCount = true;

    const vantorel::KnobValues& values;
    const std::atomic<std::uint32_t>& changes;
    std::uint32_t seen = std::numeric_limits<std::uint32_t>::max();

    bool poll (vantorel::KnobValues& knobs) noexcept
    {
        const auto count = changes.load (std::memory_order_acquire);
        if (count == seen)
            return false;
        seen = count;
        knobs = values;
        return true;
    }
};
