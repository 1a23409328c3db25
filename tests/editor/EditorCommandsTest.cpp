/*
 * Clicks the reset button, the logo and the update badge with a simulated mouse, then checks what
 * reaches the processor, the host log and the browser. The dialog case runs a table of clicks and
 * answers against modal dialogs, which a DialogAnswerer closes while the click is still in
 * progress. Addresses to open go to a script put first on PATH. Its log file grows over the rows,
 * so the expected number of openings is a running total.
 */
#include "DialogAnswerer.h"
#include "EditorTestSupport.h"
#include "ScopedLocale.h"
#include "support/ProcessorFixture.h"

#include <cstdlib>

using namespace editortest;

namespace
{
/** A stand-in `xdg-open`, first on PATH, that notes each address the plug-in asks it to open. */
class FakeBrowser
{
public:
    // The script appends its first argument as one line to the log, whose path is written into the
    // script text. It needs the execute bit, or the search of PATH would pass over it.
    FakeBrowser()
    {
        folder.createDirectory();
        auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.getFullPathName() + "'\n", false, false, "\n");
        script.setExecutePermission (true);
        const char* path = std::getenv ("PATH");
        // Copied before setenv runs, since that call may invalidate the pointer from getenv.
        oldPath = path != nullptr ? path : "";
        ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeBrowser()
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::StringArray opened() const
    {
        juce::StringArray lines;
        // Without trimEnd, addLines would add an empty string after the last newline, and one
        // opening would count as two.
        if (log.existsAsFile())
            lines.addLines (log.loadFileAsString().trimEnd());
        return lines;
    }

private:
    // Only picks an unused name; the constructor creates the folder. It is declared before log,
    // whose path is built from it.
    juce::File folder{juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("fake-browser", {}, false)};
    juce::File log{folder.getChildFile ("opened.txt")};
    juce::String oldPath;
};

class EditorCommands : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse: the locale is in place before the
    // editor exists, and the editor and the log go before the processor they were given.
    ScopedLocale english{"en_US.UTF-8"};
    OfflineProcessor processor;
    WindowedEditor editor{processor};
    HostLog host{processor};
};
} // namespace

TEST_F (EditorCommands, ResetLaysThePinsOnTheLineWithoutAGestureAndTouchesNothingElse)
{
    processor.setCurrentProgram (1);
    const float knobs[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.9f};
    const std::array<VantorelFloatParameter*, 5> knobParams{&processor.inputParam, &processor.shapeParam, &processor.attackParam,
                                                            &processor.releaseParam, &processor.outputParam};
    for (size_t k = 0; k < knobParams.size(); ++k)
        writeParameter (*knobParams[k], knobs[k]);
    writeParameter (processor.enableParam, 0.0f);
    // Falls from 0.95 to 0.14, against the rising line that reset lays, so each pin has to move.
    for (int i = 0; i < VantorelAudioProcessor::numPins; ++i)
        writeParameter (*processor.pinParams[(size_t) i], 0.95f - 0.09f * (float) i);
    editor->timerCallback();
    const auto program = processor.getCurrentProgram();
    const auto before = parameterValues (processor);

    // The second press finds the pins on the line already and still writes all ten.
    for (int press = 0; press < 2; ++press)
    {
        SCOPED_TRACE (press);
        host.events.clear();
        Mouse (*editor).click (centreOf (resetButtonOf (*editor)));

        // Indices 6 to 15 are the ten pins. The whole text is compared, so one more event in it
        // would fail the test.
        EXPECT_EQ (host.describe(), "c6=0.000 c7=0.111 c8=0.222 c9=0.333 c10=0.444 c11=0.555 c12=0.666 c13=0.777 c14=0.888 c15=0.999");
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ (processor.pinParams[(size_t) i]->get(), 0.111f * (float) i) << "pin " << i + 1;
        // Single-precision values of the line, not rounded up a step.
        EXPECT_FLOAT_EQ (processor.pinParams[6]->get(), 0.666f);
        EXPECT_FLOAT_EQ (processor.pinParams[7]->get(), 0.777f);
        EXPECT_FLOAT_EQ (processor.pinParams[8]->get(), 0.888f);
        EXPECT_FLOAT_EQ (processor.pinParams[9]->get(), 0.999f);

        const auto after = parameterValues (processor);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ (after[i], before[i]) << "parameter " << i;
        EXPECT_EQ (processor.getCurrentProgram(), program);
    }

    // The sliders follow at the next tick.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (pinSliderOf (*editor, 9).getValue() - 0.999) < 1e-6; }));
}

TEST_F (EditorCommands, LogoAndBadgeLeadThroughTheUpdateOfferToTheAboutBox)
{
    const FakeBrowser browser;
    const auto homePage = UpdateCheck::homePageUrl (offlineServer()).toString (true);
    const juce::String update = "New Vantorel is released";
    const juce::String about = "About Vantorel";

    struct Row
    {
        const char* what;
        bool badge; // else the logo
        bool updateKnown;
        // One answer per expected dialog, in the order they open: 1 accepts the offer or closes
        // the About box, 2 declines the offer.
        std::deque<int> answers;
        std::vector<juce::String> titles;
        bool opensHomePage;
    };
    const Row rows[] = {
        // The browser is seen to open first, so that later rows show it staying shut.
        {"badge, Yes", true, true, {1, 1}, {update, about}, true},
        {"logo, Yes", false, true, {1, 1}, {update, about}, true},
        {"logo, no update known", false, false, {1}, {about}, false},
        {"badge, No", true, true, {2, 1}, {update, about}, false},
        {"logo, Escape on both", false, true, {DialogAnswerer::escape, DialogAnswerer::escape}, {update, about}, false},
    };

    int opened = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        editor->setUpdateAvailable (row.updateKnown);
        editor->timerCallback();
        auto& button = row.badge ? noticeButtonOf (*editor) : logoButtonOf (*editor);
        ASSERT_TRUE (button.isVisible());

        // Set up ahead of the click, which blocks in the dialogs until something answers them.
        DialogAnswerer answerer (row.answers);
        Mouse (*editor).click (centreOf (button));

        // The click returns only once both dialogs are closed.
        ASSERT_EQ (answerer.seen.size(), row.titles.size());
        for (size_t i = 0; i < row.titles.size(); ++i)
            EXPECT_EQ (answerer.seen[i].title, row.titles[i]);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

        if (row.opensHomePage)
        {
            ++opened;
            EXPECT_TRUE (pumpUntil ([&] { return browser.opened().size() == opened; }));
        }
        else
        {
            // An opening that must not happen gives no event to wait for, so a stray one gets 300
            // ms to reach the log.
            pump (300);
        }
        // Stops here on a mismatch, because the next check indexes the list with opened - 1.
        ASSERT_EQ (browser.opened().size(), opened);
        if (opened > 0)
        {
            EXPECT_EQ (browser.opened()[opened - 1], homePage);
        }

        // The offer stays: the badge is still up and the next click asks again.
        pump (2 * VantorelAudioProcessorEditor::timerPeriodMs);
        EXPECT_EQ (noticeButtonOf (*editor).isVisible(), row.updateKnown);
    }
    EXPECT_EQ (host.describe(), "");
}
