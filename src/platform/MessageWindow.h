#pragma once

/** The framework's hidden window, through which every message of the framework reaches the message
    thread. One implementation per platform, chosen by the build. */
namespace MessageWindow
{
/** Makes the framework's current hidden window refuse requests to close it. Windows' request to
    close a whole program (taskkill without /f) goes to each of its top-level windows, the hidden
    one too, which would otherwise be destroyed with every message still to come, the program's
    own request to quit among them. Call on the message thread after the framework made the
    window; calling again is harmless. Nothing to do where no such window gets close requests
    (Linux). */
void refuseCloseRequests();
} // namespace MessageWindow
