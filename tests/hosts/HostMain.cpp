#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#if JUCE_LINUX
#include "support/PanelCheck.h"
#endif

// Hosting code needs a message manager on the main thread, as in any real host.
int main (int argc, char** argv)
{
#if JUCE_LINUX
    if (argc > 1 && juce::String (argv[1]) == "--panel-check")
    {
        juce::StringArray args;
        for (int i = 2; i < argc; ++i)
            args.add (argv[i]);
        return runPanelCheck (args);
    }
#endif
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
#if JUCE_LINUX
    // The hosted editors read the user's window size: these runs use a settings folder of their own.
    const juce::TemporaryFile settings;
    settings.getFile().createDirectory();
    setenv ("XDG_CONFIG_HOME", settings.getFile().getFullPathName().toRawUTF8(), 1);
    const int result = RUN_ALL_TESTS();
    settings.getFile().deleteRecursively();
    return result;
#else
    return RUN_ALL_TESTS();
#endif
}
