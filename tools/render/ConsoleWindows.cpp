#include "Console.h"

#include "WindowsApi.h"

#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<bool> virtualTerminal{false};
} // namespace

juce::StringArray commandLineArguments (int, char*[])
{
    juce::StringArray args;
    int count = 0;
    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            args.add (juce::String (wide[i]));
        LocalFree (wide);
    }
    return args;
}

bool prepareConsole()
{
    // Names and messages are printed as UTF-8.
    SetConsoleOutputCP (CP_UTF8);
    HANDLE error = GetStdHandle (STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error != INVALID_HANDLE_VALUE && GetConsoleMode (error, &mode))
        virtualTerminal = SetConsoleMode (error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    return _isatty (_fileno (stderr)) != 0;
}

const char* eraseLine() noexcept
{
    // A classic console shows the escape sequence as text: overwrite the bar's width instead.
    return virtualTerminal ? "\r\033[K" : "\r                                                                      \r";
}

bool endsWithSeparator (const juce::String& path) { return path.endsWith ("/") || path.endsWith ("\\"); }
