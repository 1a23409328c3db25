#include "Console.h"

#include <unistd.h>

juce::StringArray commandLineArguments (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return args;
}

// A terminal here takes UTF-8 and escape sequences as they are: nothing to set up or put back.
ConsoleSetup::ConsoleSetup() = default;

ConsoleSetup::~ConsoleSetup() = default;

void restoreConsole() noexcept {}

void printText (std::FILE* stream, const std::string& text)
{
    std::fputs (text.c_str(), stream);
    std::fflush (stream);
}

bool stderrIsTerminal() { return isatty (STDERR_FILENO) != 0; }

const char* eraseLine() noexcept { return "\r\033[K"; }

bool endsWithSeparator (const juce::String& path) { return path.endsWith ("/"); }
