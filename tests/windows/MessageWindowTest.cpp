#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace
{
// How Windows asks a whole program to close (taskkill without /f): WM_CLOSE to each of its
// top-level windows, the framework's hidden message window among them.
void askEveryWindowToClose()
{
    EnumWindows (
        [] (HWND window, LPARAM) -> BOOL
        {
            DWORD process = 0;
            GetWindowThreadProcessId (window, &process);
            if (process == GetCurrentProcessId())
                PostMessageW (window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
}

bool arrivesWithin (int ms)
{
    bool arrived = false;
    juce::MessageManager::callAsync ([&arrived] { arrived = true; });
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (!arrived && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return arrived;
}
} // namespace

// The Standalone's quit after a close request travels as a message like any other: if the request
// destroyed the message window, the program would keep its window and never end.
TEST (MessageWindow, MessagesStillArriveAfterTheProgramWasAskedToClose)
{
    const VantorelAudioProcessor processor;
    ASSERT_TRUE (arrivesWithin (5000));

    askEveryWindowToClose();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (arrivesWithin (5000));
    // A second request, as a user who clicks again, changes nothing.
    askEveryWindowToClose();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (arrivesWithin (5000));
}
