#pragma once

#include <atomic>
#include <chrono>
#include <thread>

/** The temporaries a second request to stop removes, for the platform files of Interruption.h:
    slots of pointers to NUL-terminated paths, lock-free, so that a signal handler may read them. */
namespace temporaryTable
{
constexpr int size = 1024;
inline std::atomic<const void*> slots[size]; // static storage: starts all null
inline std::atomic<bool> closing{false};
static_assert (std::atomic<const void*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

/** The slot now holding `path`, or -1 when every slot is taken. */
inline int add (const void* path) noexcept
{
    for (int i = 0; i < size; ++i)
    {
        const void* none = nullptr;
        if (slots[i].compare_exchange_strong (none, path))
            return i;
    }
    return -1;
}

/** Empties `slot`; once the handler has begun removing, waits for the exit instead of returning,
    since the handler may still be reading this path, which the caller would then free. */
inline void remove (int slot) noexcept
{
    if (slot < 0)
        return;
    slots[slot].store (nullptr);
    while (closing.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
}

/** Calls `unlink` on every registered path; for the handler, just before it ends the process. */
template <typename Unlink>
void removeAll (Unlink&& unlink) noexcept
{
    closing.store (true);
    for (auto& slot : slots)
        if (const void* path = slot.load())
            unlink (path);
}
} // namespace temporaryTable
