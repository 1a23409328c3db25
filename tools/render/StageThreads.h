#pragma once

#include "BlockQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** Frames read, processed and written as one unit, passed from stage to stage. */
struct Block
{
    juce::AudioBuffer<float> audio;
    int frames = 0;
};
using BlockPtr = std::unique_ptr<Block>;

/** The reader and writer threads of one job. Any stage that fails cancels every queue, so the
    others stop at their next block; the first failure is the one reported. */
class Stages
{
public:
    explicit Stages (std::vector<CancellableQueue*> queuesToCancel) : queues (std::move (queuesToCancel)) {}

    ~Stages()
    {
        // Leaving early (a failure here, or a thread that could not start) must still stop and join the others.
        if (!joined)
            cancelAll();
        join();
    }

    template <typename Fn>
    void start (Fn&& body)
    {
        threads.emplace_back (
            [this, body = std::forward<Fn> (body)]() mutable
            {
                try
                {
                    body();
                }
                catch (...)
                {
                    fail (std::current_exception());
                }
            });
    }

    void fail (std::exception_ptr error)
    {
        {
            const std::lock_guard<std::mutex> lock (failureLock);
            if (failure == nullptr)
                failure = error;
        }
        cancelAll();
    }

    /** Waits for every thread, then rethrows the first failure. */
    void finish()
    {
        join();
        joined = true;
        if (failure != nullptr)
            std::rethrow_exception (failure);
    }

private:
    void cancelAll()
    {
        for (auto* queue : queues)
            queue->cancel();
    }

    void join()
    {
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

    std::vector<CancellableQueue*> queues;
    std::vector<std::thread> threads;
    std::mutex failureLock;
    std::exception_ptr failure;
    bool joined = false;
};
