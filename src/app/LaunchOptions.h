#pragma once

#include <juce_core/juce_core.h>

/** What the application's command line asks for. */
enum class LaunchRequest
{
    openWindow,
    showHelp,
    showVersion,
    refuse ///< an argument the application does not know; `problem` says which
};

struct LaunchOptions
{
    LaunchRequest request = LaunchRequest::openWindow;
    juce::String problem;
};

/** Reads the arguments after the program's name. Every value is the user's: an unknown one is
    refused, named in printable characters only and cut short, never acted on. */
LaunchOptions parseLaunchOptions (const juce::StringArray& args);

/** The text of `vantorel --help`. */
juce::String launchUsage();

/** Exit status of the application before its window opens. */
enum LaunchExit
{
    launchDone = 0,
    launchNoDesktop = 1,
    launchBadOption = 2
};
