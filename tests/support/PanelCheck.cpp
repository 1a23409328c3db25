// Looks at a window on the X display: finds the editor's panel in it and compares it with the
// renderer's picture. For the Standalone checks, which start the program themselves; the host
// tests' binary runs it, which saves building the framework once more:
//
//   vantorel_host_tests --panel-check WxH+X+Y EXPECTED.png [--wait MS] [--moved PIN] [--save FILE.png]
//
//   vantorel_host_tests --panel-check --close WINDOW_ID
//
// Prints "origin X Y" (the panel's top-left corner on the screen) and what differs. Exit 0 when
// the panel matches (or, with --moved, differs from EXPECTED in pin PIN's position alone), 1 when
// it still does not after --wait milliseconds, 2 on bad arguments.

#include "support/PanelCheck.h"

#include "support/LiveScreen.h"
#include "support/PanelMatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <chrono>
#include <iostream>
#include <thread>

namespace
{
bool parseGeometry (const juce::String& text, juce::Rectangle<int>& area)
{
    const auto size = text.upToFirstOccurrenceOf ("+", false, false);
    const auto place = text.fromFirstOccurrenceOf ("+", false, false);
    if (!size.containsChar ('x') || !place.containsChar ('+'))
        return false;
    area = {place.upToFirstOccurrenceOf ("+", false, false).getIntValue(), place.fromFirstOccurrenceOf ("+", false, false).getIntValue(),
            size.upToFirstOccurrenceOf ("x", false, false).getIntValue(), size.fromFirstOccurrenceOf ("x", false, false).getIntValue()};
    return !area.isEmpty();
}

bool judged (const panelmatch::Difference& difference, int movedPin)
{
    if (movedPin < 0)
        return difference.matches();
    auto others = difference;
    others.pinSpans[(size_t) movedPin] = 0;
    return others.matches() && difference.pinSpans[(size_t) movedPin] > panelmatch::thumbHeight * difference.scale + 2;
}
} // namespace

/** Asks window `id` to close as a window manager does when its close button is pressed. */
int askToClose (const juce::String& id)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 2;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) id.getHexValue64();
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent (display, event.xclient.window, False, NoEventMask, &event) != 0;
    XCloseDisplay (display);
    return sent ? 0 : 1;
}

int runPanelCheck (const juce::StringArray& args)
{
    if (args.size() == 2 && args[0] == "--close")
        return askToClose (args[1]);

    juce::Rectangle<int> area;
    if (args.size() < 2 || !parseGeometry (args[0], area))
    {
        std::cerr << "usage: vantorel_host_tests --panel-check WxH+X+Y EXPECTED.png [--wait MS] [--moved PIN] [--save FILE.png]\n";
        return 2;
    }
    const auto option = [&args] (const char* name, const juce::String& fallback)
    {
        const int at = args.indexOf (name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const int waitMs = option ("--wait", "0").getIntValue();
    const int movedPin = option ("--moved", "0").getIntValue() - 1;
    const juce::File save (option ("--save", {}).isEmpty()
                               ? juce::String()
                               : juce::File::getCurrentWorkingDirectory().getChildFile (option ("--save", {})).getFullPathName());

    const auto expected = juce::ImageFileFormat::loadFrom (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
    if (!expected.isValid())
    {
        std::cerr << "cannot read " << args[1] << "\n";
        return 2;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (waitMs);
    for (;;)
    {
        const auto shown = livescreen::grab (area);
        const auto origin = panelmatch::locate (shown, expected);
        const auto difference = panelmatch::compare (shown, origin, expected);
        const bool good = judged (difference, movedPin);
        if (good || std::chrono::steady_clock::now() >= deadline)
        {
            std::cout << "origin " << area.getX() + origin.x << " " << area.getY() + origin.y << "\n" << difference.describe() << "\n";
            if (save != juce::File() && shown.isValid())
            {
                save.deleteFile();
                juce::FileOutputStream out (save);
                juce::PNGImageFormat().writeImageToStream (shown, out);
            }
            return good ? 0 : 1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}
