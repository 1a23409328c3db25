#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

/** What a failing stage ends at once, whatever a queue carries. */
class CancellableQueue
{
public:
    virtual ~CancellableQueue() = default;
    virtual void cancel() = 0;
};

/** A bounded first-in first-out queue between two threads of a render. close() ends it after what
    was pushed; cancel() ends it at once, for both sides, when any stage fails. */
template <typename T>
class BlockQueue : public CancellableQueue
{
public:
    explicit BlockQueue (size_t capacityToUse) : capacity (capacityToUse) {}

    /** Waits for room; false once the queue is cancelled (the item is dropped). */
    bool push (T item)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [&] { return cancelled || items.size() < capacity; });
        if (cancelled)
            return false;
        items.push_back (std::move (item));
        changed.notify_all();
        return true;
    }

    /** Waits for an item; nothing once the queue is closed and empty, or cancelled. */
    std::optional<T> pop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [&] { return cancelled || closed || !items.empty(); });
        if (cancelled || items.empty())
            return std::nullopt;
        auto item = std::move (items.front());
        items.pop_front();
        changed.notify_all();
        return item;
    }

    void close()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closed = true;
        changed.notify_all();
    }

    void cancel() override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        cancelled = true;
        changed.notify_all();
    }

private:
    const size_t capacity;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<T> items;
    bool closed = false;
    bool cancelled = false;
};
