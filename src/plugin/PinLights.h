#pragma once

#include "engine/EngineMath.h"

#include <array>
#include <atomic>

/** Which pins were in the detected band after the last processed sample. Written by the audio
    thread, read by painting: relaxed atomics avoid a data race at no cost. */
class PinLights
{
public:
    static constexpr int numPins = vantorel::numPins;

    PinLights() noexcept
    {
        for (auto& flag : lit)
            flag.store (false, std::memory_order_relaxed);
    }

    /** Whether pin `index` (0..9) is lit; false for any other number. */
    bool isLit (int index) const noexcept { return index >= 0 && index < numPins && lit[(size_t) index].load (std::memory_order_relaxed); }

    /** Lights the first `count` pins and darkens the rest. */
    void show (int count) noexcept
    {
        for (int i = 0; i < numPins; ++i)
            lit[(size_t) i].store (i < count, std::memory_order_relaxed);
    }

    void light (int index) noexcept { lit[(size_t) index].store (true, std::memory_order_relaxed); }

private:
    std::array<std::atomic<bool>, numPins> lit;
};
