#pragma once

#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

/** With VANTOREL_REALTIME_TRACE set, the counters print the call stack of each event they count,
    so a failing count says where it came from (resolve plug-in offsets with addr2line). */
inline void traceRealtimeEvent (const char* what) noexcept
{
    static const bool enabled = std::getenv ("VANTOREL_REALTIME_TRACE") != nullptr;
    thread_local bool inside = false;
    if (!enabled || inside)
        return;
    inside = true;
    void* frames[24];
    const auto n = backtrace (frames, 24);
    (void) !write (2, what, __builtin_strlen (what));
    (void) !write (2, "\n", 1);
    backtrace_symbols_fd (frames, n, 2);
    inside = false;
}
