#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>

/** The command line and the terminal as each system has them. One implementation per platform. */

/** The program's arguments after its name, as the user typed them: on Windows from the wide
    command line, since `argv` there is in the ANSI code page and loses every other character. */
juce::StringArray commandLineArguments (int argc, char* argv[]);

/** Makes the terminal show UTF-8 text and, where it can, erase a line on request; destroyed, puts
    back the code page and mode it found. Made first thing in main, so that every path prints
    alike, usage errors and --quiet runs included. */
class ConsoleSetup
{
public:
    ConsoleSetup();
    ~ConsoleSetup();
    ConsoleSetup (const ConsoleSetup&) = delete;
    ConsoleSetup& operator= (const ConsoleSetup&) = delete;
};

/** Puts the console back as ConsoleSetup found it, once; safe from a signal or console handler,
    for the exits that bypass destructors. */
void restoreConsole() noexcept;

/** Writes UTF-8 `text` to `stream` (stdout or stderr) and flushes it. On a Windows console it goes
    as wide characters, so every character shows whatever the code page and the C library;
    anywhere else, and into pipes and files, it goes as the bytes given. */
void printText (std::FILE* stream, const std::string& text);

/** Whether standard error is a terminal. */
bool stderrIsTerminal();

/** What erases the progress line: the escape sequence where the terminal takes it, otherwise
    spaces over the line. */
const char* eraseLine() noexcept;

/** Whether `path` ends in a folder separator of this system ('/', and on Windows also '\'). */
bool endsWithSeparator (const juce::String& path);
