#include "Console.h"

#include "WindowsApi.h"

#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cwchar>

namespace
{
std::atomic<bool> virtualTerminal{false};
// What ConsoleSetup found, for restoreConsole, which a console handler may call on its own thread.
std::atomic<UINT> originalCodePage{0}; // 0: not changed
std::atomic<DWORD> originalMode{0};
std::atomic<bool> modeChanged{false};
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

ConsoleSetup::ConsoleSetup()
{
    // Names and messages are printed as UTF-8. Without a console there is no code page (0).
    if (const UINT found = GetConsoleOutputCP(); found != 0 && SetConsoleOutputCP (CP_UTF8))
        originalCodePage = found;
    HANDLE error = GetStdHandle (STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error != INVALID_HANDLE_VALUE && error != nullptr && GetConsoleMode (error, &mode))
    {
        originalMode = mode;
        modeChanged = virtualTerminal = SetConsoleMode (error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
}

ConsoleSetup::~ConsoleSetup() { restoreConsole(); }

void restoreConsole() noexcept
{
    // The window outlives the run: the commands after it print in the code page they had before.
    if (const UINT found = originalCodePage.exchange (0); found != 0)
        SetConsoleOutputCP (found);
    if (modeChanged.exchange (false))
    {
        virtualTerminal = false;
        SetConsoleMode (GetStdHandle (STD_ERROR_HANDLE), originalMode);
    }
}

void printText (std::FILE* stream, const std::string& text)
{
    // The C library would pass the bytes on for the console to decode in its code page, or, in
    // some runtimes, convert them in the C locale's: wide characters need neither.
    const auto handle = reinterpret_cast<HANDLE> (_get_osfhandle (_fileno (stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode (handle, &mode))
    {
        std::fflush (stream);
        const auto wide = juce::String::fromUTF8 (text.data(), (int) text.size());
        const wchar_t* characters = wide.toWideCharPointer();
        DWORD written = 0;
        WriteConsoleW (handle, characters, (DWORD) std::wcslen (characters), &written, nullptr);
        return;
    }
    std::fputs (text.c_str(), stream);
    std::fflush (stream);
}

bool stderrIsTerminal() { return _isatty (_fileno (stderr)) != 0; }

const char* eraseLine() noexcept
{
    // A classic console shows the escape sequence as text: overwrite the bar's width instead.
    return virtualTerminal ? "\r\033[K" : "\r                                                                      \r";
}

bool endsWithSeparator (const juce::String& path) { return path.endsWith ("/") || path.endsWith ("\\"); }
