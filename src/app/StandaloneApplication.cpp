// The application `vantorel`: the plug-in in a window of its own, with the framework's audio
// device handling. Before any window it answers --help and --version and makes sure there is a
// desktop to show one on.

#include "DesktopSession.h"
#include "JackMessages.h"
#include "LaunchOptions.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdio>

namespace
{
void print (std::FILE* stream, const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stream);
    std::fflush (stream);
}

class VantorelApplication final : public juce::JUCEApplication
{
public:
    VantorelApplication()
    {
        // Where earlier versions kept the audio device and window settings, so that they carry over.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return VANTOREL_VERSION_TEXT; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto launch = parseLaunchOptions (getCommandLineParameterArray());
        switch (launch.request)
        {
        case LaunchRequest::showHelp:
            print (stdout, launchUsage());
            return finish (launchDone);
        case LaunchRequest::showVersion:
            // The one version the build gives the plug-in, its About box and its package.
            print (stdout, juce::String ("vantorel ") + VANTOREL_VERSION_TEXT + "\n");
            return finish (launchDone);
        case LaunchRequest::refuse:
            print (stderr, "vantorel: " + launch.problem + "; vantorel --help lists the options\n");
            return finish (launchBadOption);
        case LaunchRequest::openWindow:
            break;
        }

        const auto missing = missingDesktopSession();
        if (missing.isNotEmpty())
        {
            print (stderr, "vantorel: needs a desktop session (" + missing + "); to process sound files, use vantorel-render\n");
            return finish (launchNoDesktop);
        }

        {
            const JackMessageHold jackMessages;
            window = std::make_unique<juce::StandaloneFilterWindow> (
                getApplicationName(), juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                properties.getUserSettings(), false);
            reportSilence (jackMessages.messages());
        }
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->getPluginHolder()->savePluginState();
        // A dialog still open would outlive the window: it is dismissed, and the quit asked again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        else
            quit();
    }

private:
    void finish (int status)
    {
        setApplicationReturnValue (status);
        quit();
    }

    /** With no audio device open the window shows but nothing sounds: the terminal says why, in
        JACK's words where JACK was the one tried. */
    void reportSilence (const juce::StringArray& jackMessages)
    {
        if (window->getDeviceManager().getCurrentAudioDevice() != nullptr)
            return;
        juce::String line = "vantorel: no audio device is open; choose one under Options";
        if (window->getDeviceManager().getCurrentAudioDeviceType() == "JACK" && !jackMessages.isEmpty())
            line << " (JACK: " << jackMessages.joinIntoString ("; ") << ")";
        print (stderr, line + "\n");
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

// The framework's entry point makes the application through this, as the build asks it to.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new VantorelApplication(); }
