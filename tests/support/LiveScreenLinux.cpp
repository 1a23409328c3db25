/*
 * Reads pixels from the default X display and feeds mouse and key events into it through the XTest
 * extension. Every call opens its own connection, which the smart pointer closes on each return
 * path, so calls share no state. The input functions give up before sending anything if the
 * display or XTest is missing. They flush before each pause so that the server gets the events
 * spaced out in time, and end with XSync, which waits until it has processed them.
 */
#include "support/LiveScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <thread>

namespace livescreen
{
namespace
{
    using DisplayPtr = std::unique_ptr<Display, decltype (&XCloseDisplay)>;

    DisplayPtr openDisplay() { return {XOpenDisplay (nullptr), &XCloseDisplay}; }

    void pause() { std::this_thread::sleep_for (std::chrono::milliseconds (15)); }
} // namespace

juce::Image grab (juce::Rectangle<int> area)
{
    auto display = openDisplay();
    if (display == nullptr || area.isEmpty())
        return {};

    auto* image = XGetImage (display.get(), DefaultRootWindow (display.get()), area.getX(), area.getY(), (unsigned) area.getWidth(),
                             (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    juce::Image result (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // Taken as 8 bits per channel with red highest: 0x336699 gives red 0x33, green 0x66
            // and blue 0x99.
            const auto pixel = XGetPixel (image, x, y);
            result.setPixelAt (
                x, y,
                juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
        }
    }
    XDestroyImage (image);
    return result;
}

bool drag (juce::Point<int> from, juce::Point<int> to)
{
    auto display = openDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension (display.get(), &event, &error, &major, &minor))
        return false;

    auto* d = display.get();
    const auto move = [d] (juce::Point<int> p)
    {
        // -1 means the screen the pointer is on. The last argument is a delay; CurrentTime is 0,
        // so the event is not held back.
        XTestFakeMotionEvent (d, -1, p.x, p.y, CurrentTime);
        XFlush (d);
        pause();
    };

    move (from);
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    XFlush (d);
    pause();
    constexpr int steps = 8;
    // Multiplying before dividing makes the integer steps end exactly on `to`: over 100 pixels the
    // offsets are 12, 25, 37, 50, 62, 75, 87 and 100.
    for (int i = 1; i <= steps; ++i)
        move (from + (to - from) * i / steps);
    XTestFakeButtonEvent (d, 1, False, CurrentTime);
    XFlush (d);
    XSync (d, False);
    return true;
}

bool doubleClick (juce::Point<int> at)
{
    auto display = openDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension (display.get(), &event, &error, &major, &minor))
        return false;

    auto* d = display.get();
    XTestFakeMotionEvent (d, -1, at.x, at.y, CurrentTime);
    for (int i = 0; i < 2; ++i)
    {
        // Sends what is still queued: the motion on the first pass, the first release on the
        // second. The two presses are thus at least 30 ms apart.
        XFlush (d);
        pause();
        XTestFakeButtonEvent (d, 1, True, CurrentTime);
        XFlush (d);
        pause();
        XTestFakeButtonEvent (d, 1, False, CurrentTime);
    }
    XSync (d, False);
    return true;
}

bool type (Key key)
{
    auto display = openDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension (display.get(), &event, &error, &major, &minor))
        return false;

    KeySym symbol = XK_Tab;
    switch (key)
    {
    case Key::tab:
        symbol = XK_Tab;
        break;
    case Key::escape:
        symbol = XK_Escape;
        break;
    case Key::space:
        symbol = XK_space;
        break;
    case Key::home:
        symbol = XK_Home;
        break;
    case Key::del:
        symbol = XK_Delete;
        break;
    case Key::left:
        symbol = XK_Left;
        break;
    case Key::up:
        symbol = XK_Up;
        break;
    }
    auto* d = display.get();
    const auto code = XKeysymToKeycode (d, symbol);
    // 0 means that no key on the current keyboard map produces this symbol.
    if (code == 0)
        return false;
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XFlush (d);
    pause();
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    XSync (d, False);
    return true;
}
} // namespace livescreen
