#include "Interruption.h"

#include "Console.h"
#include "TemporaryTable.h"
#include "WindowsApi.h"

#include <atomic>
#include <csignal>
#include <cwchar>

namespace
{
std::atomic<int> requested{0};
std::atomic<int> asked{0};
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
        if (asked.fetch_add (1) > 0)
        {
            // Asked again: a read may be blocked for good, so remove the temporaries and leave now;
            // TerminateProcess, since ExitProcess would run every library's detach code first.
            temporaryTable::removeAll ([] (const void* path) { DeleteFileW (static_cast<const wchar_t*> (path)); });
            restoreConsole();
            TerminateProcess (GetCurrentProcess(), 128 + SIGINT);
        }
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

RegisteredTemporary::RegisteredTemporary (const juce::File& file)
{
    const wchar_t* path = file.getFullPathName().toWideCharPointer();
    nativePath.append (path, (std::wcslen (path) + 1) * sizeof (wchar_t));
    slot = temporaryTable::add (nativePath.getData());
}

RegisteredTemporary::~RegisteredTemporary() { temporaryTable::remove (slot); }

void installInterruptionHandlers() { SetConsoleCtrlHandler (onConsoleEvent, TRUE); }

int interruptingSignal() noexcept { return requested.load (std::memory_order_relaxed); }

void requestInterruption (int signal) noexcept
{
    int none = 0;
    requested.compare_exchange_strong (none, signal);
}

std::string signalName (int signal) { return signal == SIGINT ? "Ctrl-C" : "signal " + std::to_string (signal); }
