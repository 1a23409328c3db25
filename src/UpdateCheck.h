#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** One background query asking the vendor's server whether a newer release exists.

    The request runs on a worker thread that belongs to a library-wide owner, never to the editor:
    destroying an UpdateCheck cuts the worker off from the flag and cancels the request without
    waiting, and the owner joins its workers when the framework shuts down or, at the latest, when
    the library is unloaded. No worker can therefore write into a closed editor or outlive the code
    it runs. */
class UpdateCheck
{
public:
    /** Starts the query. A final status of 202 sets `newerVersionKnown`, any other status clears it,
        and no answer at all leaves it alone. If no thread can be started the flag is never touched. */
    explicit UpdateCheck (std::atomic<bool>& newerVersionKnown);

    /** Returns at once: from here on the worker never touches the flag, and a request still under
        way is aborted on another thread (curl may wait for a name lookup before it lets go). */
    ~UpdateCheck();

    /** "https://<vendor host>/vantorel_update.php?v=<version>", the version appended unescaped. */
    static juce::URL queryUrl();

    /** The vendor's home page, "https://<vendor host>/". */
    static juce::URL homePageUrl();

    /** The only answer that announces a newer release. */
    static bool meansNewerRelease (int statusCode) noexcept { return statusCode == 202; }

    /** Points the query and the home page at another server, such as "http://127.0.0.1:8080";
        an empty address restores the vendor's. Returns the address in force before. For tests only:
        the plug-in itself never calls it. */
    static juce::String setServerForTesting (const juce::String& baseAddress);

    /** Sets how long a request may go without progress before it gives up (60 s unless a test
        shortens it; 0 restores that). Returns the time in force before. For tests only. */
    static int setTimeoutForTesting (int milliseconds);

    /** Threads of ours still running: workers whose request has not ended, and requests being aborted. */
    static int liveThreads();

    /** Cancels every pending request and joins every thread: what the framework's shutdown and the
        library's unloading do. Blocks only until the cancelled requests have returned. */
    static void stopAllWorkers();

    struct Job;

private:
    std::shared_ptr<Job> job;

    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};
