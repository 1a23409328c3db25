// The framework's X11 declarations, for the display connection its windows already use.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/HostKeys.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// The framework undefines X11's names for these event types, which clash with its own class.
constexpr int xKeyPressEvent = 2, xKeyReleaseEvent = 3;

// Deeper than any real embedding; a window tree that claims more is not followed.
constexpr int maxWindowDepth = 32;

using SetInputFocus = juce::X11Symbols::XSetInputFocus;
using SendEvent = juce::X11Symbols::XSendEvent;

/** The panels whose windows keep the keyboard with their host, and the framework's own way to
    set the focus, which requests for other windows still take. */
struct Watch
{
    std::vector<juce::Component::SafePointer<juce::Component>> panels;
    SetInputFocus setFocus = nullptr;
    SendEvent sendEvent = nullptr;
    int deliberate = 0;    // inside takeKeys
    ::Window cameFrom = 0; // the window that had the keys when the panel took them
};

Watch& watch()
{
    static Watch w;
    return w;
}

::Display* display()
{
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowing != nullptr ? windowing->getDisplay() : nullptr;
}

::Window windowOf (const juce::Component& panel)
{
    auto* peer = panel.getPeer();
    return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
}

bool hasWmState (::Display* d, ::Window window)
{
    auto& x11 = *juce::X11Symbols::getInstance();
    const auto wmState = juce::XWindowSystemUtilities::Atoms::getIfExists (d, "WM_STATE");
    if (wmState == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read =
        x11.xGetWindowProperty (d, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success;
    if (data != nullptr)
        x11.xFree (data);
    return read && type != None;
}

bool parentOf (::Display* d, ::Window window, ::Window& parent, ::Window& root)
{
    auto& x11 = *juce::X11Symbols::getInstance();
    ::Window* children = nullptr;
    unsigned int count = 0;
    parent = root = 0;
    if (x11.xQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return false;
    if (children != nullptr)
        x11.xFree (children);
    return true;
}

/** The host's own window around `window`: the nearest ancestor that a window manager marks as a
    program's window (WM_STATE), never the manager's frame around it; with no window manager, the
    ancestor just below the root. 0 when `window` is itself a program's window or has no host. */
::Window hostWindow (::Display* d, ::Window window)
{
    ::Window parent = 0, root = 0;
    if (window == 0 || hasWmState (d, window) || !parentOf (d, window, parent, root) || parent == 0 || parent == root)
        return 0;
    for (int depth = 0; depth < maxWindowDepth; ++depth)
    {
        window = parent;
        if (hasWmState (d, window))
            return window;
        if (!parentOf (d, window, parent, root) || parent == 0)
            return 0;
        if (parent == root)
            return window;
    }
    return 0;
}

/** Whether `ancestor` holds `window` somewhere above it. */
bool isAncestor (::Display* d, ::Window ancestor, ::Window window)
{
    ::Window parent = 0, root = 0;
    for (int depth = 0; depth < maxWindowDepth && parentOf (d, window, parent, root) && parent != 0; ++depth)
    {
        if (parent == ancestor)
            return true;
        if (parent == root)
            return false;
        window = parent;
    }
    return false;
}

bool isViewable (::Display* d, ::Window window, long wantedEvents = 0)
{
    XWindowAttributes attributes{};
    return window != 0 && juce::X11Symbols::getInstance()->xGetWindowAttributes (d, window, &attributes) != 0 &&
           attributes.map_state == IsViewable && (attributes.all_event_masks & wantedEvents) == wantedEvents;
}

bool isWatched (const juce::Component& panel)
{
    const auto& panels = watch().panels;
    return std::any_of (panels.begin(), panels.end(), [&panel] (const auto& p) { return p.getComponent() == &panel; });
}

/** The framework asks for the focus on a mouse press: for a watched panel's window in a host,
    only the panel's own request for the keys gets through. */
void setFocusUnlessClicked (::Display* d, ::Window window, int revertTo, ::Time time)
{
    auto& w = watch();
    if (w.deliberate > 0)
    {
        // The user's request comes now: the window's creation time, which the framework passes,
        // is older than the host's last focus change and would be ignored.
        w.setFocus (d, window, revertTo, CurrentTime);
        return;
    }
    for (const auto& panel : w.panels)
        if (panel != nullptr && windowOf (*panel) == window && hostWindow (d, window) != 0)
            return;
    w.setFocus (d, window, revertTo, time);
}

/** The framework also asks the window manager to activate the window on a press, which makes a
    manager take the keyboard from the host's window around it: not for a watched panel's window. */
Status sendUnlessActivation (::Display* d, ::Window window, Bool propagate, long mask, XEvent* event)
{
    auto& w = watch();
    if (w.deliberate == 0 && event != nullptr && event->type == ClientMessage &&
        event->xclient.message_type == juce::XWindowSystemUtilities::Atoms::getIfExists (d, "_NET_ACTIVE_WINDOW"))
        for (const auto& panel : w.panels)
            if (panel != nullptr && windowOf (*panel) == event->xclient.window && hostWindow (d, event->xclient.window) != 0)
                return 1;
    return w.sendEvent (d, window, propagate, mask, event);
}

/** The X key symbol of a key as the framework reported it, or 0 for one it cannot stand for. */
KeySym symbolFor (const juce::KeyPress& key)
{
    // The framework's own codes: navigation and function keys keep the symbol's low byte.
    constexpr int extendedKey = 0x10000000;
    const int code = key.getKeyCode();
    if ((code & extendedKey) != 0)
        return (KeySym) (0xff00 | (code & 0xff));
    if (code == juce::KeyPress::tabKey || code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey ||
        code == juce::KeyPress::backspaceKey)
        return (KeySym) (0xff00 | code);
    if (code >= 0x20 && code <= 0xff)
        return (KeySym) code;
    if (code > 0xff && code <= 0x10ffff)
        return (KeySym) (0x01000000 | code);
    return 0;
}

unsigned int stateFor (const juce::ModifierKeys& mods)
{
    unsigned int state = 0;
    if (mods.isShiftDown())
        state |= ShiftMask;
    if (mods.isCtrlDown())
        state |= ControlMask;
    if (mods.isAltDown())
        state |= Mod1Mask;
    return state;
}
} // namespace

void HostKeys::leaveWithHost (juce::Component& panel)
{
    auto& w = watch();
    if (!isWatched (panel))
        w.panels.emplace_back (&panel);

    // The framework may load its X symbols anew after every window of the process closed, so the
    // way to the focus is put in place, and the framework's own remembered, each time.
    auto& x11 = *juce::X11Symbols::getInstance();
    if (x11.xSetInputFocus != &setFocusUnlessClicked)
    {
        w.setFocus = x11.xSetInputFocus;
        x11.xSetInputFocus = &setFocusUnlessClicked;
    }
    if (x11.xSendEvent != &sendUnlessActivation)
    {
        w.sendEvent = x11.xSendEvent;
        x11.xSendEvent = &sendUnlessActivation;
    }
}

void HostKeys::forget (juce::Component& panel)
{
    auto& panels = watch().panels;
    panels.erase (
        std::remove_if (panels.begin(), panels.end(), [&panel] (const auto& p) { return p == nullptr || p.getComponent() == &panel; }),
        panels.end());
}

bool HostKeys::keepsKeysWithHost (const juce::Component& panel)
{
    auto* d = display();
    if (d == nullptr || !isWatched (panel))
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return hostWindow (d, windowOf (panel)) != 0;
}

bool HostKeys::windowHasKeys (const juce::Component& panel)
{
    auto* peer = panel.getPeer();
    return peer != nullptr && peer->isFocused();
}

void HostKeys::takeKeys (juce::Component& panel, const std::function<void()>& focusControl)
{
    auto& w = watch();
    if (auto* d = display(); d != nullptr && !windowHasKeys (panel))
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        ::Window focused = 0;
        int revertTo = 0;
        juce::X11Symbols::getInstance()->xGetInputFocus (d, &focused, &revertTo);
        w.cameFrom = focused > PointerRoot ? focused : 0;
    }
    ++w.deliberate;
    focusControl();
    --w.deliberate;
}

bool HostKeys::giveKeysBack (juce::Component& panel)
{
    auto& w = watch();
    auto* d = display();
    if (d == nullptr || w.setFocus == nullptr || !isWatched (panel) || !windowHasKeys (panel))
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto mine = windowOf (panel);
    const auto host = hostWindow (d, mine);
    if (host == 0)
        return false;
    // Back where the keys came from, if that window still shows and is not the panel's own.
    auto target = std::exchange (w.cameFrom, 0);
    if (target == mine || !isViewable (d, target))
        target = host;
    if (!isViewable (d, target))
        return false;
    w.setFocus (d, target, RevertToParent, CurrentTime);
    juce::X11Symbols::getInstance()->xSync (d, False);
    return true;
}

bool HostKeys::passOn (juce::Component& panel, const juce::KeyPress& key)
{
    auto* d = display();
    if (d == nullptr || !isWatched (panel))
        return false;

    auto& x11 = *juce::X11Symbols::getInstance();
    const bool panelHasKeys = windowHasKeys (panel);
    ::Window target = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto mine = windowOf (panel);
        const auto host = hostWindow (d, mine);
        ::Window focused = 0;
        int revertTo = 0;
        x11.xGetInputFocus (d, &focused, &revertTo);
        if (panelHasKeys || focused == PointerRoot)
            target = host;
        else if (focused != None && isAncestor (d, focused, mine))
            // The host's window has the keyboard, and X hands its keys to the window under the
            // pointer inside it: ours. They go back to where the keyboard is.
            target = focused;
        // Otherwise the host itself handed the key over, having had its chance at it already.
        // Only a window that some program reads keys from can take one.
        if (target == 0 || !isViewable (d, target, KeyPressMask))
            return false;
    }
    // The keys go back first, so that a host which hands the key to the panel again finds it
    // without the keyboard and keeps it, rather than sending it round once more.
    if (panelHasKeys && !giveKeysBack (panel))
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto symbol = symbolFor (key);
    const auto keycode = symbol != 0 ? x11.xKeysymToKeycode (d, symbol) : 0;
    if (keycode == 0)
        return false;

    // The host's window gets the key as if it had had the keyboard: a press, then its release.
    XEvent event{};
    auto& k = event.xkey;
    k.display = d;
    k.window = target;
    k.root = x11.xRootWindow (d, x11.xDefaultScreen (d));
    k.subwindow = None;
    k.time = CurrentTime;
    k.same_screen = True;
    k.keycode = (unsigned int) keycode;
    k.state = stateFor (key.getModifiers());
    k.type = xKeyPressEvent;
    const bool sent = watch().sendEvent (d, target, False, KeyPressMask, &event) != 0;
    k.type = xKeyReleaseEvent;
    watch().sendEvent (d, target, False, KeyReleaseMask, &event);
    x11.xFlush (d);
    return sent;
}
