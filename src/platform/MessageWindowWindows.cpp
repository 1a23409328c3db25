#include "platform/MessageWindow.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>

namespace juce
{
// The framework's own handle of its hidden message window (juce_events' Windows messaging).
extern HWND juce_messageWindowHandle;
} // namespace juce

namespace
{
// The framework's procedure, the same for every message window it makes in this module.
std::atomic<WNDPROC> frameworkProcedure{nullptr};

LRESULT CALLBACK withoutClose (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The framework leaves WM_CLOSE to DefWindowProc, which destroys the window; the visible window
    // handles the program's close, and this one must carry its quit message.
    if (message == WM_CLOSE)
        return 0;
    return CallWindowProcW (frameworkProcedure.load(), window, message, wParam, lParam);
}
} // namespace

void MessageWindow::refuseCloseRequests()
{
    const auto window = juce::juce_messageWindowHandle;
    if (window == nullptr)
        return;
    const auto current = reinterpret_cast<WNDPROC> (GetWindowLongPtrW (window, GWLP_WNDPROC));
    if (current == nullptr || current == &withoutClose)
        return;
    frameworkProcedure.store (current);
    SetWindowLongPtrW (window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (&withoutClose));
}
