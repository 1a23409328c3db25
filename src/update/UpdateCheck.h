#pragma once

#include "update/UpdateServer.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** One background query asking the vendor's server whether a newer release exists.

    The request runs on a worker thread that belongs to a library-wide owner, never to the editor:
    destroying an UpdateCheck cuts the worker off from its listener and cancels the request without
    waiting, and the owner joins its workers when the framework shuts down or, at the latest, when
    the library is unloaded. No worker can therefore write into a closed editor or outlive the code
    it runs. */
class UpdateCheck
{
public:
    /** Starts the query. The worker calls `tellNewerRelease` once, on its own thread, with true for a
        final status of 202 and false for any other; no answer at all calls nothing, and neither does
        a check whose thread cannot be started. */
    UpdateCheck (std::function<void (bool)> tellNewerRelease, const UpdateServer& server);

    /** Returns at once: from here on the worker never calls the listener, and a request still under
        way is aborted on another thread (curl may wait for a name lookup before it lets go). */
    ~UpdateCheck();

    /** "<server>/vantorel_update.php?v=<version>", the version appended unescaped. */
    static juce::URL queryUrl (const UpdateServer& server);

    /** The server's home page, "<server>/". */
    static juce::URL homePageUrl (const UpdateServer& server);

    /** The only answer that announces a newer release. */
    static bool meansNewerRelease (int statusCode) noexcept { return statusCode == 202; }

    /** The name every thread of ours runs under, so that a process listing tells them apart. */
    static constexpr const char* threadName = "vantorel-update";

    /** Cancels every pending request and joins every thread: what the framework's shutdown and the
        library's unloading do. Blocks only until the cancelled requests have returned. */
    static void stopAllWorkers();

    struct Job;

private:
    std::shared_ptr<Job> job;

    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};
