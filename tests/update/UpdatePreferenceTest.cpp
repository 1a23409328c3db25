#include "update/UpdatePreference.h"
#include "LocalHttpServer.h"
#include "UpdateThreads.h"
#include "editor/EditorTestSupport.h"
#include "editor/EditorZoom.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace editortest;

namespace
{
/** A settings file as the user edits it: the editor's own line and, when given, the switch. */
juce::String settingsText (const char* updateCheck)
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                        "  <VALUE name=\"editorZoomPercent\" val=\"125\"/>\n";
    if (updateCheck != nullptr)
        text << "  <VALUE name=\"UpdateCheck\" val=\"" << updateCheck << "\"/>\n";
    return text << "</PROPERTIES>\n";
}

/** Writes `text` as it stands; the framework would otherwise turn its line ends into CR LF. */
bool writeSettings (const juce::File& file, const juce::String& text) { return file.replaceWithText (text, false, false, "\n"); }

/** A folder of the test's own, removed with it. */
struct ScratchFolder
{
    juce::TemporaryFile folder;
    ScratchFolder() { folder.getFile().createDirectory(); }
    ~ScratchFolder() { folder.getFile().deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getFile().getChildFile (name); }
};

/** Sets or unsets one environment variable, and restores it after. */
class ScopedVariable
{
public:
    ScopedVariable (const char* variableName, const char* value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
            saved = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (saved.has_value())
            ::setenv (name, saved->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};
} // namespace

TEST (UpdatePreference, SwitchWordsAreReadInAnyCaseAndNothingElseCounts)
{
    for (const auto* word : {"0", "off", "OFF", "False", "no", " 0 ", "Off\n"})
        EXPECT_EQ (UpdatePreference::readSwitch (word), false) << "'" << word << "'";
    for (const auto* word : {"1", "on", "TRUE", "Yes", "\t1"})
        EXPECT_EQ (UpdatePreference::readSwitch (word), true) << "'" << word << "'";
    for (const auto* word : {"", " ", "2", "00", "-1", "0.0", "offline", "0 1", "disabled", "nein"})
        EXPECT_EQ (UpdatePreference::readSwitch (word), std::nullopt) << "'" << word << "'";
}

TEST (UpdatePreference, TheVariableWinsTheFileDecidesWhenItSaysNothing)
{
    const ScratchFolder scratch;
    struct FileCase
    {
        const char* what;
        std::optional<juce::String> contents; // none: no file
    };
    const FileCase files[] = {
        {"no file", std::nullopt},
        {"file 0", settingsText ("0")},
        {"file 1", settingsText ("1")},
        {"file without the line", settingsText (nullptr)},
        {"file with a word that says nothing", settingsText ("sometimes")},
        {"file that is no XML", juce::String ("UpdateCheck=0\n<VALUE name=\"UpdateCheck\" val=\"0\"")},
    };

    constexpr bool on = true, off = false;
    struct Row
    {
        const char* variable; // empty: not set
        bool expected[std::size (files)];
    };
    const Row rows[] = {
        {"", {on, off, on, on, on, on}},        // not set: the file decides
        {"0", {off, off, off, off, off, off}},  // off, whatever the file says
        {"No", {off, off, off, off, off, off}}, // in any case
        {"1", {on, on, on, on, on, on}},        // on, whatever the file says
        {"maybe", {on, off, on, on, on, on}},   // says nothing: the file decides
    };

    for (size_t f = 0; f < std::size (files); ++f)
    {
        const auto file = scratch.file ("editor.settings");
        file.deleteFile();
        if (files[f].contents.has_value())
        {
            ASSERT_TRUE (writeSettings (file, *files[f].contents));
        }

        for (const auto& row : rows)
            EXPECT_EQ (UpdatePreference::checkAllowed (row.variable, file), row.expected[f])
                << "variable '" << row.variable << "', " << files[f].what;

        // Reading never writes: a file the user got wrong stays as the user left it.
        if (files[f].contents.has_value())
        {
            EXPECT_EQ (file.loadFileAsString(), *files[f].contents) << files[f].what;
        }
        else
        {
            EXPECT_FALSE (file.exists()) << "reading made a file";
        }
    }
}

TEST (UpdatePreference, ASwitchInTheFileOutlivesTheEditorSavingItsSize)
{
    const ScratchFolder scratch;
    const auto file = scratch.file ("editor.settings");
    ASSERT_TRUE (writeSettings (file, settingsText ("0")));

    ASSERT_TRUE (EditorZoom::save (file, 1.5f));
    EXPECT_FLOAT_EQ (EditorZoom::load (file), 1.5f);
    EXPECT_FALSE (UpdatePreference::checkAllowed ({}, file));
}

// Through the processor, as a host opens the editor: turned off, the editor asks nobody at all.
TEST (UpdatePreference, ATurnedOffCheckMakesNoConnection)
{
    struct Row
    {
        const char* what;
        const char* variable;  // nullptr: not set
        const char* fileValue; // nullptr: no settings file
        bool off;
    };
    const Row rows[] = {
        {"nothing set: the check runs", nullptr, nullptr, false},
        {"variable off", "off", nullptr, true},
        {"settings file 0", nullptr, "0", true},
        {"variable 1 over settings file 0", "1", "0", false},
    };

    // The test binary's own configuration folder, set by its main.
    const auto settings = EditorZoom::defaultSettingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const ScopedVariable variable (UpdatePreference::environmentVariable, row.variable);
        settings.deleteFile();
        if (row.fileValue != nullptr)
        {
            ASSERT_TRUE (writeSettings (settings, settingsText (row.fileValue)));
        }

        LocalHttpServer server ([] (const std::string&) { return LocalHttpServer::Reply{200, "up to date", {}, false}; });
        VantorelAudioProcessor processor (UpdateServer{server.baseAddress()});
        const auto context = processor.editorContext();
        EXPECT_EQ (context.updateCheckOff, row.off);
        EXPECT_EQ (context.updateServer.has_value(), !row.off);

        {
            WindowedEditor editor (processor);
            if (row.off)
            {
                EXPECT_EQ (updateThreads(), 0) << "a worker was started";
                pump (20 * VantorelAudioProcessorEditor::timerPeriodMs);
            }
            else
            {
                ASSERT_TRUE (pumpUntil ([&] { return server.requestCount() == 1; }));
                pump (3 * VantorelAudioProcessorEditor::timerPeriodMs);
            }
        }

        ASSERT_TRUE (pumpUntil ([] { return updateThreads() == 0; }, 10000));
        EXPECT_EQ (server.connectionCount(), row.off ? 0u : 1u);
        EXPECT_EQ (server.requestCount(), row.off ? 0u : 1u);
    }
    settings.deleteFile();
}
