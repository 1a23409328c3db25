#include "Interruption.h"

#include "Console.h"
#include "TemporaryTable.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
// Lock-free, so that the handler may set it (async-signal-safe) and every thread may read it.
std::atomic<int> requested{0};
std::atomic<int> asked{0};
static_assert (std::atomic<int>::is_always_lock_free);

void record (int signal) noexcept
{
    int none = 0;
    requested.compare_exchange_strong (none, signal);
}

extern "C" void onSignal (int signal)
{
    record (signal);
    // A closed output raises SIGPIPE at every write: only a person or a system asks twice.
    if (signal == SIGPIPE || asked.fetch_add (1) == 0)
        return;
    // Asked again: a read may be blocked for good, so remove the temporaries and leave now.
    temporaryTable::removeAll ([] (const void* path) { unlink (static_cast<const char*> (path)); });
    restoreConsole();
    _exit (128 + signal);
}
} // namespace

RegisteredTemporary::RegisteredTemporary (const juce::File& file)
{
    const char* path = file.getFullPathName().toRawUTF8();
    nativePath.append (path, std::strlen (path) + 1);
    slot = temporaryTable::add (nativePath.getData());
}

RegisteredTemporary::~RegisteredTemporary() { temporaryTable::remove (slot); }

void installInterruptionHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    // SA_RESTART: a read or write under way finishes; the job stops at its next block instead.
    action.sa_flags = SA_RESTART;
    // A closed standard output (SIGPIPE) stops the run the same way, instead of killing it mid-write.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    {
        // A signal ignored on entry stays ignored, as nohup and a shell's background jobs expect.
        struct sigaction current
        {
        };
        if (sigaction (signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaction (signal, &action, nullptr);
    }
}

int interruptingSignal() noexcept { return requested.load (std::memory_order_relaxed); }

void requestInterruption (int signal) noexcept { record (signal); }

std::string signalName (int signal)
{
    switch (signal)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
    default:
        return "signal " + std::to_string (signal);
    }
}
