#include "Interruption.h"

#include "WindowsApi.h"

#include <atomic>
#include <csignal>

namespace
{
std::atomic<int> requested{0};
static_assert (std::atomic<int>::is_always_lock_free);

// Windows has no signals for these: the console calls this handler on a thread of its own. Every
// event counts as SIGINT, so the exit code is 130 as after Ctrl-C elsewhere.
BOOL WINAPI onConsoleEvent (DWORD event)
{
    switch (event)
    {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    {
        int none = 0;
        requested.compare_exchange_strong (none, SIGINT);
        // Windows ends the process when the handler of a closing console returns: give the jobs
        // the few seconds it allows to remove their temporaries.
        if (event == CTRL_CLOSE_EVENT)
            Sleep (4000);
        return TRUE;
    }
    default:
        return FALSE;
    }
}
} // namespace

void installInterruptionHandlers() { SetConsoleCtrlHandler (onConsoleEvent, TRUE); }

int interruptingSignal() noexcept { return requested.load (std::memory_order_relaxed); }

void requestInterruption (int signal) noexcept
{
    int none = 0;
    requested.compare_exchange_strong (none, signal);
}

std::string signalName (int signal) { return signal == SIGINT ? "Ctrl-C" : "signal " + std::to_string (signal); }
