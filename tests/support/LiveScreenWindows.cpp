/*
 * Copies pixels off the desktop with GDI and injects mouse and key events with SendInput. Mouse
 * events go through one helper, which converts the position, waits 15 ms after the event and
 * reports whether the system accepted it. The gestures combine those results into one answer, and
 * keep sending after a refusal where stopping could leave the button down.
 */
#include "support/LiveScreen.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace livescreen
{
juce::Image grab (juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return {};

    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = area.getWidth();
    info.bmiHeader.biHeight = -area.getHeight(); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

    // Stays an invalid image if the bitmap or the copy fails; the clean-up below runs either way.
    juce::Image result;
    if (bitmap != nullptr)
    {
        auto* old = SelectObject (memory, bitmap);
        if (BitBlt (memory, 0, 0, area.getWidth(), area.getHeight(), screen, area.getX(), area.getY(), SRCCOPY))
        {
            // GDI may batch its drawing, so the copy must be completed before `bits` is read
            // directly.
            GdiFlush();
            result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            const auto* row = static_cast<const juce::uint8*> (bits);
            // At 32 bits per pixel a row needs no padding, so the stride is exactly width * 4. The
            // bytes of a pixel lie in the order blue, green, red, unused.
            for (int y = 0; y < area.getHeight(); ++y, row += area.getWidth() * 4)
                for (int x = 0; x < area.getWidth(); ++x)
                    result.setPixelAt (x, y, juce::Colour (row[x * 4 + 2], row[x * 4 + 1], row[x * 4]));
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject (memory, old);
        DeleteObject (bitmap);
    }
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return result;
}

namespace
{
    bool send (DWORD flags, juce::Point<int> at)
    {
        // Absolute coordinates run from 0 to 65535 across the primary screen.
        const int width = GetSystemMetrics (SM_CXSCREEN), height = GetSystemMetrics (SM_CYSCREEN);
        INPUT input{};
        input.type = INPUT_MOUSE;
        // Dividing by width - 1 lets the last pixel reach the end of the range: on a screen 1920
        // wide, x = 1919 gives 65535 and x = 960 gives 32785.
        input.mi.dx = (LONG) ((at.x * 65535 + width / 2) / std::max (1, width - 1));
        input.mi.dy = (LONG) ((at.y * 65535 + height / 2) / std::max (1, height - 1));
        input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
        const bool sent = SendInput (1, &input, sizeof (input)) == 1;
        std::this_thread::sleep_for (std::chrono::milliseconds (15));
        return sent;
    }
} // namespace

bool drag (juce::Point<int> from, juce::Point<int> to)
{
    bool ok = SetCursorPos (from.x, from.y) && send (0, from) && send (MOUSEEVENTF_LEFTDOWN, from);
    constexpr int steps = 8;
    // `send` stands before `ok` so that a refused step does not skip the later ones; the release
    // below is likewise sent whatever happened before.
    for (int i = 1; i <= steps; ++i)
        ok = send (0, from + (to - from) * i / steps) && ok;
    return send (MOUSEEVENTF_LEFTUP, to) && ok;
}

bool doubleClick (juce::Point<int> at)
{
    bool ok = SetCursorPos (at.x, at.y) && send (0, at);
    for (int i = 0; i < 2; ++i)
        ok = send (MOUSEEVENTF_LEFTDOWN, at) && send (MOUSEEVENTF_LEFTUP, at) && ok;
    return ok;
}

bool type (Key key)
{
    WORD code = VK_TAB;
    switch (key)
    {
    case Key::tab:
        code = VK_TAB;
        break;
    case Key::escape:
        code = VK_ESCAPE;
        break;
    case Key::space:
        code = VK_SPACE;
        break;
    case Key::home:
        code = VK_HOME;
        break;
    case Key::del:
        code = VK_DELETE;
        break;
    case Key::left:
        code = VK_LEFT;
        break;
    case Key::up:
        code = VK_UP;
        break;
    }
    // The navigation keys sit in the keyboard's extended block, apart from the keypad's.
    const bool extended = key == Key::home || key == Key::del || key == Key::left || key == Key::up;
    INPUT inputs[2]{};
    for (auto& input : inputs)
    {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.wScan = (WORD) MapVirtualKeyW (code, MAPVK_VK_TO_VSC);
        input.ki.dwFlags = extended ? KEYEVENTF_EXTENDEDKEY : 0;
    }
    // Added with |= to keep the extended flag, so that the release names the same key as the
    // press.
    inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    // Both events go in one call, so no other input can come between press and release.
    const bool sent = SendInput (2, inputs, sizeof (INPUT)) == 2;
    std::this_thread::sleep_for (std::chrono::milliseconds (15));
    return sent;
}
} // namespace livescreen
