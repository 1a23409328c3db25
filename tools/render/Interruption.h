#pragma once

#include <stdexcept>
#include <string>

/** Stops a render when the user or the system asks it to (Ctrl-C, kill, a closed terminal or a
    closed standard output): the handler only records the request, and jobs look at it between
    blocks, so that every temporary is removed and every finished file stays. */
void installInterruptionHandlers();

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
