/*
 * Reduces the command line to one LaunchOptions value and supplies the help text. Parsing goes
 * left to right and stops at the first unknown argument, so "--help --foo" is refused even though
 * help was asked for first.
 */
#include "LaunchOptions.h"

namespace
{
/** An argument as it may be shown on a terminal: control bytes replaced, at most 40 characters. */
juce::String printable (const juce::String& arg)
{
    juce::String shown;
    for (auto c : arg.substring (0, 40))
        shown += (c < 0x20 || c == 0x7f) ? juce::juce_wchar ('?') : c;
    // The test uses the full length: 40 characters appear unchanged, 41 appear as the first 40 and
    // three dots.
    return arg.length() > 40 ? shown + "..." : shown;
}
} // namespace

LaunchOptions parseLaunchOptions (const juce::StringArray& args)
{
    LaunchOptions options;
    for (const auto& arg : args)
    {
        if (arg == "-h" || arg == "--help")
            options.request = LaunchRequest::showHelp;
        else if (arg == "--version")
        {
            // Help outranks the version in either order: "--version --help" and "--help --version"
            // both end as showHelp.
            if (options.request != LaunchRequest::showHelp)
                options.request = LaunchRequest::showVersion;
        }
        else
            return {LaunchRequest::refuse, "unknown option '" + printable (arg) + "'"};
    }
    return options;
}

juce::String launchUsage()
{
    return "Usage: vantorel [-h | --help] [--version]\n"
           "\n"
           "Opens the Vantorel dynamics processor in a window of its own, its audio through JACK or\n"
           "ALSA (chosen under Options in the window). It needs a desktop session; to process sound\n"
           "files, use vantorel-render.\n"
           "\n"
           "  -h, --help   this text\n"
           "  --version    the version of the application\n"
           "\n"
           "Exit status: 0 done, 1 no desktop session to open the window on, 2 an unknown option.\n";
}
