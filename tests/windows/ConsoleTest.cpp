// The renderer in a Windows console: names print as written on every path (a usage error, a
// --quiet run, a render), and the console's code page and mode are as it found them afterwards,
// so the commands after it print as they did before.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

namespace
{
constexpr UINT westernEurope = 850; // a code page no console would switch to for UTF-8

class RendererInConsole : public testing::Test
{
protected:
    // A console of its own and a large screen, whatever started the test.
    static void SetUpTestSuite()
    {
        FreeConsole();
        ASSERT_TRUE (AllocConsole());
    }

    void SetUp() override
    {
        SECURITY_ATTRIBUTES inherited{sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE};
        screen = CreateFileW (L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                              nullptr);
        ASSERT_NE (screen, INVALID_HANDLE_VALUE);
        ASSERT_TRUE (SetConsoleScreenBufferSize (screen, {200, 400}));
        ASSERT_TRUE (SetConsoleOutputCP (westernEurope));
        ASSERT_TRUE (GetConsoleMode (screen, &mode));
        mode &= ~(DWORD) ENABLE_VIRTUAL_TERMINAL_PROCESSING;
        ASSERT_TRUE (SetConsoleMode (screen, mode));
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        CloseHandle (screen);
        folder.deleteRecursively();
    }

    /** Runs the renderer with `arguments`, its output and errors on the console's screen, from a
        clear screen; its exit code. */
    DWORD run (const juce::String& arguments)
    {
        DWORD written = 0;
        FillConsoleOutputCharacterW (screen, L' ', 200 * 400, {0, 0}, &written);
        SetConsoleCursorPosition (screen, {0, 0});
        STARTUPINFOW start{};
        start.cb = sizeof (start);
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = GetStdHandle (STD_INPUT_HANDLE);
        start.hStdOutput = start.hStdError = screen;
        PROCESS_INFORMATION process{};
        auto line = ("\"" + juce::String (VANTOREL_TEST_RENDERER) + "\" " + arguments).toWideCharPointer();
        std::wstring commandLine (line);
        if (!CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process))
            return (DWORD) -1;
        WaitForSingleObject (process.hProcess, 60000);
        DWORD code = (DWORD) -1;
        GetExitCodeProcess (process.hProcess, &code);
        CloseHandle (process.hProcess);
        CloseHandle (process.hThread);
        return code;
    }

    /** What the screen shows, its lines joined without their trailing blanks. */
    std::wstring shown()
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo (screen, &info);
        std::wstring text;
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y)
        {
            std::wstring row (200, L' ');
            DWORD got = 0;
            ReadConsoleOutputCharacterW (screen, row.data(), 200, {0, y}, &got);
            row.resize (row.find_last_not_of (L' ') + 1);
            text += row;
        }
        return text;
    }

    HANDLE screen = INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    const juce::File folder = juce::File::createTempFile ("console");
};

struct ConsoleCase
{
    const char* what;
    juce::String arguments; // {folder} stands for the test's folder
    DWORD exitCode;
    juce::String shows;
};

TEST_F (RendererInConsole, PrintsNamesAsWrittenAndLeavesTheConsoleAsItWas)
{
    const juce::String japanese = juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"); // the word "Japanese"
    const ConsoleCase cases[] = {
        {"a usage error", "--bogus-" + japanese, 2, "'--bogus-" + japanese + "'"},
        {"--quiet with a missing input", "--quiet \"{folder}\\" + japanese + ".wav\" -o \"{folder}\\out.wav\"", 2, japanese + ".wav'"},
        {"a render", "-o \"{folder}\\" + japanese + " demo.wav\"", 0, japanese + " demo.wav:"},
        {"--help", "--help", 0, "--target-lufs"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (run (c.arguments.replace ("{folder}", folder.getFullPathName())), c.exitCode);
        const auto text = shown();
        EXPECT_NE (text.find (c.shows.toWideCharPointer()), std::wstring::npos) << juce::String (text.c_str());
        EXPECT_EQ (GetConsoleOutputCP(), westernEurope);
        DWORD after = 0;
        ASSERT_TRUE (GetConsoleMode (screen, &after));
        EXPECT_EQ (after, mode);
    }
}
} // namespace
