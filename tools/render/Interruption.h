#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <string>

/** Stops a render when the user or the system asks it to (Ctrl-C, kill, a closed terminal or a
    closed standard output): the handler only records the request, and jobs look at it between
    blocks, so that every temporary is removed and every finished file stays. A second Ctrl-C,
    SIGTERM or SIGHUP (Windows: Ctrl-C, Ctrl-Break or close) ends the process at once, even with a
    read blocked: the handler removes every registered temporary, puts the console back and exits
    with 128 + that signal (Windows: 130). */
void installInterruptionHandlers();

/** Registers a temporary for removal by a second request to stop, which bypasses destructors;
    registered before the file is made, unregistered once it is renamed or removed. The table is
    fixed and lock-free, so that the handler may read it; a temporary that finds it full (more
    than a thousand at once) is only removed by the normal path. */
class RegisteredTemporary
{
public:
    explicit RegisteredTemporary (const juce::File& file);
    ~RegisteredTemporary();
    RegisteredTemporary (const RegisteredTemporary&) = delete;
    RegisteredTemporary& operator= (const RegisteredTemporary&) = delete;

private:
    juce::MemoryBlock nativePath; ///< NUL-terminated, in the system's own encoding; read by the handler
    int slot = -1;
};

/** The signal that asked the run to stop (Windows: SIGINT's number for any console event), or 0. */
int interruptingSignal() noexcept;

/** Records a request to stop as the handler does; for tests. */
void requestInterruption (int signal) noexcept;

/** "SIGINT", "SIGTERM", ... for the message. */
std::string signalName (int signal);

/** Thrown by a job that stopped because the run was interrupted. */
struct RenderInterrupted : std::runtime_error
{
    RenderInterrupted() : std::runtime_error ("interrupted") {}
};

/** Throws RenderInterrupted once the run has been asked to stop. */
inline void stopIfInterrupted()
{
    if (interruptingSignal() != 0)
        throw RenderInterrupted();
}
