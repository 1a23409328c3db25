// The framework's X11 declarations, for the display connection its windows already use.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/HostKeys.h"

namespace
{
// The framework undefines X11's names for these event types, which clash with its own class.
constexpr int xKeyPressEvent = 2, xKeyReleaseEvent = 3;

// Deeper than any real embedding; a window tree that claims more is not followed.
constexpr int maxWindowDepth = 32;

/** The top-level window of the tree that holds `window`, or 0 when `window` is itself top-level. */
::Window hostTopLevel (::Display* display, ::Window window)
{
    auto& x11 = *juce::X11Symbols::getInstance();
    ::Window top = 0;
    for (int depth = 0; depth < maxWindowDepth; ++depth)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (x11.xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            x11.xFree (children);
        if (parent == 0 || parent == root)
            return top;
        top = window = parent;
    }
    return 0;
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

bool HostKeys::passOn (juce::Component& panel, const juce::KeyPress& key)
{
    auto* peer = panel.getPeer();
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowing == nullptr || windowing->getDisplay() == nullptr)
        return false;

    auto* display = windowing->getDisplay();
    auto& x11 = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    const auto top = hostTopLevel (display, (::Window) peer->getNativeHandle());
    const auto symbol = symbolFor (key);
    const auto keycode = symbol != 0 ? x11.xKeysymToKeycode (display, symbol) : 0;
    if (top == 0 || keycode == 0)
        return false;

    // The host's window gets the key as if it had had the keyboard: a press, then its release.
    XEvent event{};
    auto& k = event.xkey;
    k.display = display;
    k.window = top;
    k.root = x11.xRootWindow (display, x11.xDefaultScreen (display));
    k.subwindow = None;
    k.time = CurrentTime;
    k.same_screen = True;
    k.keycode = (unsigned int) keycode;
    k.state = stateFor (key.getModifiers());
    k.type = xKeyPressEvent;
    const bool sent = x11.xSendEvent (display, top, True, KeyPressMask, &event) != 0;
    k.type = xKeyReleaseEvent;
    x11.xSendEvent (display, top, True, KeyReleaseMask, &event);
    x11.xFlush (display);
    return sent;
}
