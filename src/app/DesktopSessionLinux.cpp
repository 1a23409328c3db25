#include "DesktopSession.h"

#include <cstdlib>
#include <dlfcn.h>

namespace
{
using OpenDisplay = void* (*) (const char*);
using CloseDisplay = int (*) (void*);

/** A display name as X takes them ("host:0.0", ":1", a socket path): printable, and short. */
bool plausibleDisplayName (const char* name)
{
    const auto text = juce::String::fromUTF8 (name);
    return text.length() <= 256 && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:./_-[]");
}
} // namespace

juce::String missingDesktopSession()
{
    // Only the session's own display: without DISPLAY the window system would guess ":0", which
    // from an SSH login or a console is somebody else's screen, if anybody's.
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == '\0')
        return "DISPLAY is not set";
    if (!plausibleDisplayName (name))
        return "DISPLAY is not a display name";

    // The window system loads the X library at run time as well; without it no window can open.
    void* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (xlib == nullptr)
        return "the X library, libX11, is not installed";
    auto open = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay"));
    juce::String missing;
    if (open == nullptr || close == nullptr)
        missing = "the X library, libX11, is not usable";
    else if (void* display = open (name))
        close (display);
    else
        missing = "cannot open the X display " + juce::String (name);
    dlclose (xlib);
    return missing;
}
