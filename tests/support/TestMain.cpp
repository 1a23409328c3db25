#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test binary runs with the framework initialised, as inside a host, and with a settings
// folder of its own: no test reads or changes the window size of whoever runs it, and no switch
// of the caller's turns the update check off.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::TemporaryFile settings;
    settings.getFile().createDirectory();
#if !JUCE_WINDOWS // Windows suites run in a Wine prefix of their own
    setenv ("XDG_CONFIG_HOME", settings.getFile().getFullPathName().toRawUTF8(), 1);
    unsetenv ("VANTOREL_UPDATE_CHECK");
#endif
    const int result = RUN_ALL_TESTS();
    settings.getFile().deleteRecursively();
    return result;
}
