#include "update/UpdateCheck.h"

#include <juce_events/juce_events.h>

#include <mutex>
#if JUCE_LINUX
#include <pthread.h>
#endif
#include <system_error>
#include <thread>
#include <vector>

/** What an UpdateCheck shares with its worker; it lives until both have let go of it. */
struct UpdateCheck::Job
{
    std::mutex lock;
    std::function<void (bool)> tell;        // empty once nobody may be told the answer
    juce::WebInputStream* stream = nullptr; // set while the request is under way
    bool cancelled = false;

    /** Nobody hears the answer any more; says whether a request is still under way. */
    bool detach()
    {
        const std::lock_guard<std::mutex> guard (lock);
        tell = nullptr;
        cancelled = true;
        return stream != nullptr;
    }

    /** Aborts the request under way. This can block: curl waits for a name lookup it started. */
    void cancel()
    {
        const std::lock_guard<std::mutex> guard (lock);
        tell = nullptr;
        cancelled = true;
        if (stream != nullptr)
            stream->cancel();
    }
};

namespace
{
constexpr int maxRedirects = 5;

// Trivially destructible, so it can still be read while the library's objects are being destroyed.
std::atomic<bool> registryAlive{false};

/** The worker's whole life: one request, whose status is told only to a check that still exists. */
void runQuery (UpdateCheck::Job& job, const juce::URL& url, int timeoutMs)
{
    juce::WebInputStream stream (url, false);
    stream.withNumRedirectsToFollow (maxRedirects).withConnectionTimeout (timeoutMs);
    {
        const std::lock_guard<std::mutex> guard (job.lock);
        if (job.cancelled)
            return;
        job.stream = &stream;
    }

    // The body is never read: the status line alone answers.
    const bool answered = stream.connect (nullptr) && !stream.isError();
    const int status = answered ? stream.getStatusCode() : 0;

    const std::lock_guard<std::mutex> guard (job.lock);
    job.stream = nullptr;
    if (answered && job.tell)
        job.tell (UpdateCheck::meansNewerRelease (status));
}

/** Stops the workers when the framework shuts down, which every plug-in wrapper does before its
    library is unloaded. */
struct ShutdownHook : juce::DeletedAtShutdown
{
    ~ShutdownHook() override;
};

/** The library-wide owner of every worker thread. */
class Workers
{
public:
    static Workers& instance()
    {
        static Workers workers;
        return workers;
    }

    ~Workers()
    {
        // Unloaded without the framework shutting down first: the last moment to stop them.
        stopAll();
        registryAlive.store (false);
    }

    void start (const std::shared_ptr<UpdateCheck::Job>& job, const juce::URL& url, int timeoutMs)
    {
        launch (job, [job, url, timeoutMs] { runQuery (*job, url, timeoutMs); });
    }

    /** Aborts a job's request on a thread of its own, so that nobody waits for the abort. */
    void cancelLater (const std::shared_ptr<UpdateCheck::Job>& job)
    {
        try
        {
            launch (job, [job] { job->cancel(); });
        }
        catch (const std::system_error&)
        {
            job->cancel();
        }
    }

    void stopAll()
    {
        std::vector<Entry> all;
        {
            const std::lock_guard<std::mutex> guard (lock);
            all.swap (entries);
        }
        for (auto& entry : all)
            entry.job->cancel();
        for (auto& entry : all)
            entry.thread.join();
    }

    void forgetHook()
    {
        const std::lock_guard<std::mutex> guard (lock);
        hook = nullptr;
    }

private:
    struct Entry
    {
        std::shared_ptr<UpdateCheck::Job> job;
        std::shared_ptr<std::atomic<bool>> finished;
        std::thread thread;
    };

    template <typename Task>
    void launch (const std::shared_ptr<UpdateCheck::Job>& job, Task task)
    {
        const std::lock_guard<std::mutex> guard (lock);
        joinFinished();
        if (hook == nullptr)
            hook = new ShutdownHook();

        auto finished = std::make_shared<std::atomic<bool>> (false);
        std::thread thread (
            [task, finished]
            {
#if !JUCE_LINUX
                juce::Thread::setCurrentThreadName (UpdateCheck::threadName);
#endif
                task();
                finished->store (true);
            });
#if JUCE_LINUX
        // Named by its creator, so that nobody looking after the start sees it without its name.
        pthread_setname_np (thread.native_handle(), UpdateCheck::threadName);
#endif
        entries.push_back ({job, std::move (finished), std::move (thread)});
    }

    Workers()
    {
        // Makes the framework's network statics older than this owner, so that at unloading they
        // are destroyed after it has joined the workers that use them.
        juce::WebInputStream warmUp (juce::URL(), false);
        registryAlive.store (true);
    }

    void joinFinished()
    {
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->finished->load())
            {
                it->thread.join();
                it = entries.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    std::mutex lock;
    std::vector<Entry> entries;
    ShutdownHook* hook = nullptr; // owned by the framework's shutdown list
};

ShutdownHook::~ShutdownHook()
{
    if (registryAlive.load())
        Workers::instance().forgetHook();
    UpdateCheck::stopAllWorkers();
}
} // namespace

UpdateCheck::UpdateCheck (std::function<void (bool)> tellNewerRelease, const UpdateServer& server) : job (std::make_shared<Job>())
{
    job->tell = std::move (tellNewerRelease);
    try
    {
        Workers::instance().start (job, queryUrl (server), juce::jmax (1, server.timeoutMs));
    }
    catch (const std::system_error&)
    {
        // No thread to ask with: the editor opens all the same and the badge stays hidden.
        job->tell = nullptr;
    }
}

UpdateCheck::~UpdateCheck()
{
    if (job->detach())
        Workers::instance().cancelLater (job);
}

juce::URL UpdateCheck::queryUrl (const UpdateServer& server)
{
    return juce::URL (server.baseAddress + "/vantorel_update.php?v=" + VANTOREL_VERSION_TEXT);
}

juce::URL UpdateCheck::homePageUrl (const UpdateServer& server) { return juce::URL (server.baseAddress + "/"); }

void UpdateCheck::stopAllWorkers()
{
    if (registryAlive.load())
        Workers::instance().stopAll();
}
