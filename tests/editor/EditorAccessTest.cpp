// The window at any size, driven by the keyboard and read by a screen reader.
#include "EditorTestSupport.h"

#include "editor/ControlTexts.h"
#include "editor/EditorZoom.h"
#include "editor/LookAndFeels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

using namespace editortest;

namespace
{
/** A settings file of the test's own, removed with it. */
struct ScratchSettings
{
    // Supplies a unique path that is then used as a folder. The folder does not exist until a test
    // writes into it, so a test can start without any settings.
    juce::TemporaryFile folder;
    // Built from `folder`, so it must stay declared after it.
    juce::File file = folder.getFile().getChildFile ("Vantorel").getChildFile ("editor.settings");
    // The path has become a folder with contents, so it is removed recursively before the
    // TemporaryFile member is destroyed.
    ~ScratchSettings() { folder.getFile().deleteRecursively(); }
};

/** An editor in a real window that remembers its size in `settings`. */
struct ZoomedWindow
{
    // Opens the editor on the desktop with the processor's own context, changed in two places: the
    // settings file is the test's, and the update server is cleared. The short pump lets the first
    // window messages through before a test looks at sizes.
    ZoomedWindow (VantorelAudioProcessor& processor, const juce::File& settings)
    {
        auto context = processor.editorContext();
        context.zoomSettings = settings;
        context.updateServer.reset();
        editor = std::make_unique<VantorelAudioProcessorEditor> (context);
        // The host resize test passes bounds with this same corner, so only the size changes
        // there.
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (30);
    }

    std::unique_ptr<VantorelAudioProcessorEditor> editor;
};

/** The controls take the parameters' values at the editor's first tick. */
bool controlsShowTheParameters (VantorelAudioProcessorEditor& editor)
{
    // Knob 1 reaching 0.64 is the sign that the first tick has happened. A float near 0.64 can be
    // off by about 3e-8 once widened to double, hence the tolerance. Returns false if the wait
    // runs out.
    return pumpUntil ([&] { return std::abs (knobOf (editor, 1).getValue() - 0.64) < 1e-6; });
}

/** Mean absolute difference per colour channel of two pictures of one size. */
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    // Walks `a` and reads `b` at the same coordinates, so callers must make sure the sizes match
    // and are not zero. Alpha is ignored. If each colour channel differs by one level the result
    // is 1.0; black against white gives 255.
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = rawPixel (a, x, y);
            const auto q = rawPixel (b, x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}

// An ASSERT here ends only this helper: the failure is recorded, but the calling test carries on.
void writeSettings (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}

// Writes the XML by hand so tests can store values that are not valid sizes. The value goes in
// unescaped, so it must not contain quotes or markup.
juce::String settingsWithZoom (const juce::String& value)
{
    return "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"editorZoomPercent\" val=\"" + value + "\"/></PROPERTIES>\n";
}
} // namespace

//==============================================================================
TEST (EditorZoomSettings, AStoredSizeIsTakenOnlyWhenItIsAWholePercentInRange)
{
    // Whole positive percentages outside the range move to its nearest end: 50 becomes 0.75 and
    // 900 becomes 2.0. Zero, negatives, fractions, exponents, words and a number too large for 32
    // bits all fall back to 1.0.
    const struct
    {
        const char* stored;
        float zoom;
    } rows[] = {
        {"150", 1.5f}, {"75", 0.75f}, {"200", 2.0f},  {"50", 0.75f}, {"900", 2.0f}, {"0", 1.0f},
        {"abc", 1.0f}, {"", 1.0f},    {"-150", 1.0f}, {"1.5", 1.0f}, {"1e9", 1.0f}, {"99999999999", 1.0f},
    };
    ScratchSettings scratch;
    for (const auto& row : rows)
    {
        writeSettings (scratch.file, settingsWithZoom (row.stored));
        EXPECT_EQ (EditorZoom::load (scratch.file), row.zoom) << "stored \"" << row.stored << "\"";
    }

    // Text that cannot be parsed as settings must load as 100 %, just like a missing file or a
    // folder in its place.
    for (const char* broken : {"", "not xml at all", "<PROPERTIES><VALUE name=\"editorZoomPercent\"", "\xff\xfe\x00<"})
    {
        writeSettings (scratch.file, broken);
        EXPECT_EQ (EditorZoom::load (scratch.file), 1.0f) << broken;
    }
    EXPECT_EQ (EditorZoom::load (scratch.folder.getFile().getChildFile ("missing")), 1.0f);
    EXPECT_EQ (EditorZoom::load (scratch.folder.getFile()), 1.0f) << "a folder where the file should be";
}

// Saving has to merge into what is already there, so the file starts with a foreign entry that
// must survive.
TEST (EditorZoomSettings, SavingKeepsTheFileOtherSettingsAndLeavesNoLitter)
{
    ScratchSettings scratch;
    writeSettings (scratch.file, "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"somethingElse\" val=\"42\"/></PROPERTIES>\n");

    ASSERT_TRUE (EditorZoom::save (scratch.file, 1.25f));
    EXPECT_EQ (EditorZoom::load (scratch.file), 1.25f);
    EXPECT_TRUE (scratch.file.loadFileAsString().contains ("somethingElse"));
    // Exactly one entry in the folder shows that no temporary or lock file is left next to the
    // settings.
    EXPECT_EQ (scratch.file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    ASSERT_TRUE (EditorZoom::save (scratch.file, std::nanf ("")));
    EXPECT_EQ (EditorZoom::load (scratch.file), 1.0f) << "a size that is no number is stored as 100 %";

    // A settings folder that cannot be made: nothing written, nothing thrown.
    const auto blocker = scratch.folder.getFile().getChildFile ("blocked");
    // A plain file sits where the settings folder would have to be, so the folder cannot be
    // created. `save` must report that by returning false and leave the file's content alone.
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    EXPECT_FALSE (EditorZoom::save (blocker.getChildFile ("editor.settings"), 1.5f));
    EXPECT_EQ (blocker.loadFileAsString(), "a file, not a folder");
}

//==============================================================================
TEST (EditorZoomWindow, DraggedTo150PercentShowsTheWholePanelSharpAndReopensAtThatSize)
{
    ScratchSettings scratch;
    OfflineProcessor processor;
    {
        // The inner scope ends the first window before the second opens, so the size can only come
        // back through the settings file.
        ZoomedWindow window (processor, scratch.file);
        auto& editor = *window.editor;
        ASSERT_EQ (editor.getBounds().getWidth(), 512);
        ASSERT_TRUE (controlsShowTheParameters (editor));

        // The corner, dragged by a hand through the window's own events.
        Mouse mouse (editor);
        // The grab point lies 7 pixels inside the corner of the 512 by 640 window. Moving by 256
        // and 320 gives 768 by 960, which is 1.5 times the design in both directions.
        mouse.drag ({505.0f, 633.0f}, {761.0f, 953.0f}, 16);
        pump (30);
        ASSERT_EQ (editor.getWidth(), 768);
        ASSERT_EQ (editor.getHeight(), 960);
        EXPECT_FLOAT_EQ (editor.getZoom(), 1.5f);

        // Every control where the picture has it, scaled as one.
        EXPECT_EQ (pinSliderOf (editor, 4).getBoundsInParent(), juce::Rectangle<int> (336, 202, 42, 481));
        EXPECT_EQ (knobOf (editor, 0).getBoundsInParent(), juce::Rectangle<int> (34, 709, 112, 112));
        // x is 370, inside the scaled column from 336 to 378. At the design size that pin ends at
        // 252, so a hit test that ignored the zoom would miss it.
        EXPECT_EQ (editor.getComponentAt (juce::Point<int> (349 + 21, 500)), &pinSliderOf (editor, 4)) << "hit areas scale too";

        // Drawn from the 2x pictures: the same as the designed window on a screen of scale 1.5
        // (with the mouse moved off the corner, whose grips show only under it).
        mouse.moveTo ({300.0f, 300.0f});
        pump (30);
        const auto shown = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        // The picture is 1024 wide, twice the design width of 512, so at 1.5 the panel is scaled
        // down rather than blown up.
        EXPECT_EQ (editor.getBackgroundImage().getWidth(), 1024);
        const auto expected = renderEditorSnapshot (processor.editorContext(), 1.5f);
        // Must be fatal, as meanDifference reads both images with the coordinates of the first.
        // Both should be 768 by 960: one from a zoomed editor at scale 1, the other from the
        // designed size at scale 1.5.
        ASSERT_EQ (shown.getBounds(), expected.getBounds());
        // An average below one level out of 255 leaves room for small rounding differences at
        // edges but not for a blurred or shifted panel.
        EXPECT_LT (meanDifference (shown, expected), 1.0);

        // Saving need not happen at once, so the file is polled for up to three seconds before the
        // window is closed.
        EXPECT_TRUE (pumpUntil ([&] { return EditorZoom::load (scratch.file) == 1.5f; }, 3000)) << "the size is remembered";
        closeEditor (processor, window.editor);
    }

    ZoomedWindow reopened (processor, scratch.file);
    EXPECT_EQ (reopened.editor->getBounds().getWidth(), 768);
    EXPECT_EQ (reopened.editor->getBounds().getHeight(), 960);
    closeEditor (processor, reopened.editor);
}

TEST (EditorZoomWindow, AHostsResizeWhileSettingTheWindowUpIsNotRememberedButALaterOneIs)
{
    ScratchSettings scratch;
    OfflineProcessor processor;
    ZoomedWindow window (processor, scratch.file);
    auto& editor = *window.editor;

    // A host that checks the window's size against a frame it has not sized yet.
    editor.setBoundsConstrained ({40, 40, 10, 10});
    // A 10 by 10 request ends at the smallest zoom: 0.75 * 512 = 384.
    ASSERT_EQ (editor.getWidth(), 384);
    pump (700);
    editor.setBoundsConstrained ({40, 40, 512, 640});
    // The small size stood for 700 ms and the normal size is back, yet no file may exist, or the
    // next window would open at 75 %.
    EXPECT_FALSE (scratch.file.exists());

    pump (500);
    editor.setBoundsConstrained ({40, 40, 640, 800}); // the user drags the host's window edge
    // 640 / 512 is 1.25. This resize comes after the further 500 ms wait, so it counts as the
    // user's and must reach the file.
    EXPECT_TRUE (pumpUntil ([&] { return EditorZoom::load (scratch.file) == 1.25f; }, 3000));
    closeEditor (processor, window.editor);
}

TEST (EditorZoomWindow, TheMenuOffersSixSizesAndAHostScaleMultipliesWithTheChoice)
{
    ScratchSettings scratch;
    OfflineProcessor processor;
    auto context = processor.editorContext();
    context.zoomSettings = scratch.file;
    // No window is needed here: the menu and the bounds can be read from an editor that is not on
    // the desktop.
    VantorelAudioProcessorEditor editor (context);

    juce::StringArray items;
    int ticked = 0;
    const auto menu = editor.createSizeMenu();
    // Separators and headings have item ID 0 and are passed over. The IDs of the sizes are the
    // percentages themselves, so the ticked one can be compared with 100.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID > 0)
        {
            items.add (it.getItem().text);
            ticked = it.getItem().isTicked ? it.getItem().itemID : ticked;
        }
    EXPECT_EQ (items.joinIntoString ("|"), "75 %|100 %|125 %|150 %|175 %|200 %");
    EXPECT_EQ (ticked, 100);

    editor.setZoom (1.25f);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 640, 800));
    editor.setZoom (std::nanf (""));
    EXPECT_EQ (editor.getWidth(), 512) << "a size that is no number is 100 %";
    editor.setZoom (9.0f);
    // 9.0 is cut to the largest zoom of 2.0, which gives 2 * 512 = 1024.
    EXPECT_EQ (editor.getWidth(), 1024);

    editor.setZoom (1.5f);
    editor.setScaleFactor (2.0f);
    // The bounds in the parent include the transform: 512 * 1.5 * 2 = 1536 and 640 * 3 = 1920. The
    // editor's own width holds only the user's 1.5, so the host's scale cannot leak into the zoom.
    EXPECT_EQ (editor.getBoundsInParent(), juce::Rectangle<int> (0, 0, 1536, 1920));
    EXPECT_EQ (editor.getWidth(), 768) << "the host's scale leaves the user's choice as it was";
}

//==============================================================================
namespace
{
// Gives each test a fresh processor, an editor in a window and a log of what the host is told.
// Keys go in through the window's peer, and the tests read the result from the focus, the focus
// ring and the log.
class EditorKeyboard : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
    // controls that have not yet taken their values.
    void SetUp() override { ASSERT_TRUE (controlsShowTheParameters (*editor)); }

    // The return value is the point of many tests: true means the editor used the key, false means
    // it is left for the host.
    bool press (const juce::KeyPress& key) { return editor->getPeer()->handleKeyPress (key); }
    bool press (int code, juce::ModifierKeys mods = {}) { return press (juce::KeyPress (code, mods, 0)); }
    juce::String focusedId() const
    {
        // Keyboard focus is shared by the whole process, so it can be null; "none" then keeps the
        // comparisons readable.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr ? focused->getComponentID() : "none";
    }

    // The processor must stay first: the editor and the log are built on it and are destroyed
    // before it.
    OfflineProcessor processor;
    WindowedEditor editor{processor};
    HostLog host{processor};
};
} // namespace

TEST_F (EditorKeyboard, TabThenUpMovesTheFirstPinInsideAGestureAndRingsItUntilAClick)
{
    ASSERT_TRUE (press (juce::KeyPress::tabKey));
    EXPECT_EQ (focusedId(), "dbPin_01");
    EXPECT_EQ (editor->getFocusRingTarget(), &pinSliderOf (*editor, 0));

    ASSERT_TRUE (press (juce::KeyPress::upKey));
    // The log reads begin, change, end, each with a parameter index. Index 0 is the enable switch,
    // knob n is n + 1 and pin n is n + 6, so pin 0 appears as 6. The change has to lie between
    // begin and end.
    EXPECT_EQ (host.describe(), "b6 c6=0.010 e6");
    EXPECT_FLOAT_EQ (processor.pinParams[0]->get(), 0.01f);

    // The ring is drawn over the panel at the control, and a click puts it away.
    const auto ringed = editor->createComponentSnapshot (editor->getLocalBounds());
    // Two pixels left of the first pin's column, which starts at x = 72: a place where only the
    // ring can differ from the bare background.
    EXPECT_NE (rawPixel (ringed, 72 - 2, 300).getNativeARGB(), rawPixel (backgroundPicture(), 72 - 2, 300).getNativeARGB());
    Mouse (*editor).click ({150.0f, 40.0f});
    EXPECT_EQ (editor->getFocusRingTarget(), nullptr);
}

TEST_F (EditorKeyboard, TabVisitsEveryShownControlInReadingOrderAndShiftTabGoesBack)
{
    juce::StringArray forward;
    // Ten pins, five knobs, the switch, reset and logo make 18 stops; the 19th Tab proves that the
    // order wraps round to the first pin.
    for (int i = 0; i < 19; ++i)
    {
        press (juce::KeyPress::tabKey);
        forward.add (focusedId());
    }
    EXPECT_EQ (forward.joinIntoString (" "), "dbPin_01 dbPin_02 dbPin_03 dbPin_04 dbPin_05 dbPin_06 dbPin_07 dbPin_08 dbPin_09 dbPin_10 "
                                             "dbInput dbShape dbAttack dbRelease dbOutput dbEnable reset logo dbPin_01");

    // From the first pin, going back wraps to the last stop, the logo.
    press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (focusedId(), "logo");
    EXPECT_TRUE (host.events.empty()) << "moving the focus changes nothing";
}

namespace
{
/** The keys a host uses most: go to start, delete, nudge, play and stop. */
const juce::KeyPress hostKeys[] = {juce::KeyPress (juce::KeyPress::homeKey), juce::KeyPress (juce::KeyPress::deleteKey),
                                   juce::KeyPress (juce::KeyPress::leftKey), juce::KeyPress (juce::KeyPress::spaceKey)};
} // namespace

TEST_F (EditorKeyboard, AfterAClickOnAnyControlTheHostsKeysChangeNothing)
{
    const auto power = powerPicture();
    const struct
    {
        const char* what;
        juce::Point<float> at;
    } clicks[] = {
        {"the INPUT knob", {60.0f, 510.0f}},
        {"pin 5", {72.0f + 38.0f * 4.0f + 14.0f, 300.0f}},
        {"the power switch", {13.0f + (float) power.getWidth() / 2.0f, 11.0f + (float) power.getHeight() / 4.0f}},
        {"the RESET button", {257.0f, 105.0f}},
        {"the background", {150.0f, 40.0f}},
    };
    Mouse mouse (*editor);
    for (const auto& click : clicks)
    {
        mouse.click (click.at);
        pump (20);
        // The baseline is taken after the click, because clicking the switch, a pin or RESET may
        // itself change parameters. Only what the keys do afterwards counts, so the log is cleared
        // here too.
        std::vector<float> before;
        for (auto* param : processor.getParameters())
            before.push_back (param->getValue());
        host.events.clear();

        // A control that kept the keyboard after the click would use some of these keys: Home,
        // Delete and Left all change a slider's value.
        for (const auto& key : hostKeys)
            EXPECT_FALSE (press (key)) << key.getTextDescription() << " after a click on " << click.what << " is the host's";
        pump (20);

        EXPECT_TRUE (host.events.empty()) << click.what << ": " << host.describe();
        std::vector<float> after;
        for (auto* param : processor.getParameters())
            after.push_back (param->getValue());
        EXPECT_EQ (before, after) << click.what;
        // The IDs of the controls tied to parameters begin with "db", so this covers pins, knobs
        // and the switch in one check.
        EXPECT_NE (focusedId().substring (0, 2), "db") << "a click gave " << click.what << " the keys";
        EXPECT_EQ (editor->getFocusRingTarget(), nullptr);
    }
}

TEST_F (EditorKeyboard, TabStillDrivesAControlAndEscapeOrAClickGivesTheKeysBack)
{
    Mouse mouse (*editor);
    mouse.click ({60.0f, 510.0f});
    // The earlier click on a knob leaves no trace in the tab order: Tab begins at the first pin,
    // not at the knob's neighbour.
    ASSERT_TRUE (press (juce::KeyPress::tabKey));
    ASSERT_EQ (focusedId(), "dbPin_01");
    host.events.clear();
    ASSERT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (host.describe(), "b6 c6=0.010 e6");

    ASSERT_TRUE (press (juce::KeyPress::escapeKey)) << "Escape leaves the panel";
    EXPECT_EQ (editor->getFocusRingTarget(), nullptr);
    EXPECT_FALSE (press (juce::KeyPress::homeKey));
    // Escape is used only while a control has the keyboard. Taking it a second time would keep it
    // from the host, which may need it for its own window.
    EXPECT_FALSE (press (juce::KeyPress::escapeKey)) << "a second Escape is the host's";

    // With nothing focused, Shift+Tab enters from the end of the order.
    ASSERT_TRUE (press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (focusedId(), "logo");
    ASSERT_NE (editor->getFocusRingTarget(), nullptr);
    mouse.click ({150.0f, 40.0f});
    EXPECT_EQ (editor->getFocusRingTarget(), nullptr);
    EXPECT_FALSE (press (juce::KeyPress::spaceKey)) << "a click anywhere gives the keys back";

    host.events.clear();
    EXPECT_FLOAT_EQ (processor.pinParams[0]->get(), 0.01f);
    EXPECT_TRUE (host.events.empty());
}

TEST_F (EditorKeyboard, TheWindowGettingTheKeyboardBackDoesNotGiveItToTheControl)
{
    ASSERT_TRUE (press (juce::KeyPress::tabKey));
    ASSERT_EQ (focusedId(), "dbPin_01");
    auto& peer = *editor->getPeer();
    // Calls the peer's own focus handlers to act out the user switching to another window and
    // back. A framework that restores the last focused control on return would hand it the host's
    // keys, so that control must have let go.
    peer.handleFocusLoss();
    EXPECT_EQ (editor->getFocusRingTarget(), nullptr);
    peer.handleFocusGain();
    EXPECT_NE (focusedId(), "dbPin_01");
    host.events.clear();
    EXPECT_FALSE (press (juce::KeyPress::upKey));
    EXPECT_TRUE (host.events.empty());
    ASSERT_TRUE (press (juce::KeyPress::tabKey)) << "Tab brings the keyboard in again";
    EXPECT_EQ (focusedId(), "dbPin_01");
}

TEST_F (EditorKeyboard, OneRightClickOnThePanelOpensOneMenuAndOnAControlNone)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "a right-click sent through the peer opens no menu window in the Windows build (seen under Wine)";
#endif
    auto& desktop = juce::Desktop::getInstance();
    // Counted first because the editor's window is itself on the desktop. A popup menu adds a
    // window of its own, so one menu is exactly one more.
    const int windows = desktop.getNumComponents();
    Mouse mouse (*editor);
    mouse.rightClick ({150.0f, 40.0f});
    pump (100);
    EXPECT_EQ (desktop.getNumComponents(), windows + 1) << "one size menu";
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissing may take a few messages to finish, and a menu still closing would spoil the next
    // count.
    ASSERT_TRUE (pumpUntil ([&] { return desktop.getNumComponents() == windows; }));

    mouse.rightClick ({60.0f, 510.0f});
    pump (100);
    EXPECT_EQ (desktop.getNumComponents(), windows) << "a control has no size menu";
    juce::PopupMenu::dismissAllActiveMenus();
    pump (20);
}

// Arrows step by 0.01, or 0.001 with Shift, and the page keys by 0.1. Home and End go to the ends,
// and Delete and Backspace return the reset value, here 0.15. An empty result means the key is not
// the slider's, which includes Ctrl with an arrow and Shift with a page key.
TEST (EditorKeys, EachKeyStepsOrSetsTheValueAndOthersAreLeftToTheHost)
{
    using KP = juce::KeyPress;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const struct
    {
        KP key;
        double from;
        std::optional<double> to;
    } rows[] = {
        {KP (KP::upKey), 0.5, 0.51},
        {KP (KP::rightKey), 0.5, 0.51},
        {KP (KP::downKey), 0.5, 0.49},
        {KP (KP::leftKey), 0.5, 0.49},
        {KP (KP::upKey, shift, 0), 0.5, 0.501},
        {KP (KP::downKey, shift, 0), 0.5, 0.499},
        {KP (KP::pageUpKey), 0.5, 0.6},
        {KP (KP::pageDownKey), 0.5, 0.4},
        {KP (KP::homeKey), 0.5, 0.0},
        {KP (KP::endKey), 0.5, 1.0},
        {KP (KP::deleteKey), 0.9, 0.15},
        {KP (KP::backspaceKey), 0.9, 0.15},
        {KP (KP::upKey, juce::ModifierKeys::ctrlModifier, 0), 0.5, std::nullopt},
        {KP (KP::pageUpKey, shift, 0), 0.5, std::nullopt},
        {KP ('a'), 0.5, std::nullopt},
        {KP (KP::spaceKey), 0.5, std::nullopt},
    };
    for (const auto& row : rows)
    {
        const auto got = PanelSlider::valueForKey (row.key, row.from, 0.15);
        // Fatal on a mismatch, so that `*row.to` is read only when both sides hold a value.
        ASSERT_EQ (got.has_value(), row.to.has_value()) << row.key.getTextDescription();
        if (got)
        {
            EXPECT_NEAR (*got, *row.to, 1e-9) << row.key.getTextDescription();
        }
    }
}

TEST_F (EditorKeyboard, KeysOnAKnobStayInRangeResetToItsDoubleClickValueAndSpaceWorksTheSwitch)
{
    knobOf (*editor, 2).grabKeyboardFocus();
    ASSERT_TRUE (press (juce::KeyPress::endKey));
    // The key must count as used even though the value cannot rise, or the host would act on it.
    // The log further down shows no third gesture for it.
    ASSERT_TRUE (press (juce::KeyPress::upKey)) << "at the top: used, but no change";
    ASSERT_TRUE (press (juce::KeyPress::deleteKey));
    // Knob 2 is parameter 3: End sets 1.000, Up adds nothing, and Delete restores 0.150, each
    // change in its own gesture.
    EXPECT_EQ (host.describe(), "b3 c3=1.000 e3 b3 c3=0.150 e3");
    EXPECT_FALSE (press (juce::KeyPress ('x'))) << "a key the panel does not use reaches the host";

    host.events.clear();
    pinSliderOf (*editor, 9).grabKeyboardFocus();
    ASSERT_TRUE (press (juce::KeyPress::homeKey));
    ASSERT_TRUE (press (juce::KeyPress::backspaceKey));
    EXPECT_EQ (host.describe(), "b15 c15=0.000 e15 b15 c15=0.889 e15") << "a pin goes back to its default";

    host.events.clear();
    enableButtonOf (*editor).grabKeyboardFocus();
    ASSERT_TRUE (press (juce::KeyPress::spaceKey));
    // The button reacts to Space through later messages, so the test waits for the end of the
    // gesture before it reads the log.
    ASSERT_TRUE (pumpUntil ([&] { return host.count (HostLog::Event::end) > 0; }));
    EXPECT_EQ (host.describe(), "b0 c0=0.000 e0");
    EXPECT_LT (processor.enableParam.getValue(), 0.5f);

    host.events.clear();
    // Moves a pin away from its default first; otherwise RESET would have nothing to undo and the
    // check would pass without it.
    processor.pinParams[3]->setValueNotifyingHost (0.9f);
    host.events.clear();
    resetButtonOf (*editor).grabKeyboardFocus();
    ASSERT_TRUE (press (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (processor.pinParams[3]->get() - 0.333f) < 1e-6f; }));
    EXPECT_NEAR (processor.pinParams[3]->get(), 0.333f, 1e-6);
}

//==============================================================================
namespace
{
// Gathers every descendant depth first, parents before their children, and leaves out the handler
// it starts from. The pointers belong to the components and are good only while those live.
void collect (juce::AccessibilityHandler& handler, std::vector<juce::AccessibilityHandler*>& out)
{
    for (auto* child : handler.getChildren())
    {
        out.push_back (child);
        collect (*child, out);
    }
}

class EditorAccessibility : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (controlsShowTheParameters (*editor)); }

    // Having both a value and a title marks a control a reader can announce. Plain buttons without
    // a value fall out here and are looked up separately.
    std::vector<juce::AccessibilityHandler*> valued()
    {
        std::vector<juce::AccessibilityHandler*> all, result;
        collect (*editor->getAccessibilityHandler(), all);
        for (auto* h : all)
            if (h->getValueInterface() != nullptr && h->getTitle().isNotEmpty())
                result.push_back (h);
        return result;
    }

    juce::AccessibilityHandler& titled (const juce::String& title)
    {
        for (auto* h : valued())
            if (h->getTitle() == title)
                return *h;
        // A missing title cannot be returned as a reference. The exception ends the test and names
        // the control, which the framework reports as a failure.
        throw std::runtime_error ("no control titled " + title.toStdString());
    }

    // The framework gives a window's controls to readers only once it is on the screen.
    OfflineProcessor processor;
    WindowedEditor editor{processor};
    HostLog host{processor};
};

// Builds texts with U+2212, the typographic minus, as the control titles and values use it. A
// plain hyphen would not compare equal.
juce::String minus (const char* rest) { return juce::String::charToString ((juce::juce_wchar) 0x2212) + rest; }
} // namespace

TEST_F (EditorAccessibility, SixteenTitledControlsReadTheirValuesInUnits)
{
    auto* root = editor->getAccessibilityHandler();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTitle(), "Vantorel");

    std::map<juce::String, std::pair<juce::AccessibilityRole, juce::String>> seen;
    // Keyed by title, so two controls with the same title would collapse into one. The count of
    // 16, ten pins, five knobs and the switch, therefore also proves that the titles differ.
    for (auto* h : valued())
        seen[h->getTitle()] = {h->getRole(), h->getValueInterface()->getCurrentValueAsString()};
    ASSERT_EQ (seen.size(), 16u);

    const auto slider = juce::AccessibilityRole::slider;
    EXPECT_EQ (seen["Input"], std::make_pair (slider, juce::String ("0.0 dB")));
    EXPECT_EQ (seen["Shape"], std::make_pair (slider, juce::String ("40.2 ms")));
    EXPECT_EQ (seen["Attack"], std::make_pair (slider, juce::String ("0.001 ms")));
    EXPECT_EQ (seen["Release"], std::make_pair (slider, juce::String ("45.0 ms")));
    EXPECT_EQ (seen["Output"], std::make_pair (slider, juce::String ("+5.2 dB")));
    EXPECT_EQ (seen["Enable"], std::make_pair (juce::AccessibilityRole::toggleButton, juce::String ("On")));
    // The titles carry each pin's level, rising by 3 dB per pin from 30 below zero: pin 5 is -30 +
    // 4 * 3 = -18.
    EXPECT_EQ (seen["Pin 5 (" + minus ("18 dB)")].second, minus ("18.0 dB"));
    EXPECT_EQ (seen["Pin 1 (" + minus ("30 dB)")].second, minus ("30.0 dB"));
    // A fresh processor lights pin 3 until audio arrives: the light is part of the pin's value.
    EXPECT_EQ (seen["Pin 3 (" + minus ("24 dB)")].second, minus ("24.0 dB, active"));

    for (const char* button : {"Reset pins", "About Vantorel"})
    {
        std::vector<juce::AccessibilityHandler*> all;
        // Searches the whole tree rather than `valued()`, because these two buttons are not among
        // the 16 controls with a value.
        collect (*root, all);
        EXPECT_TRUE (std::any_of (all.begin(), all.end(), [&] (auto* h) { return h->getTitle() == button; })) << button;
    }
}

TEST_F (EditorAccessibility, AReaderSetsValuesInsideGesturesByNumberOrText)
{
    titled ("Input").getValueInterface()->setValue (0.25);
    titled ("Release").getValueInterface()->setValueAsString ("105 ms");
    titled ("Pin 1 (" + minus ("30 dB)")).getValueInterface()->setValueAsString (minus ("16.5 dB"));
    // The number goes in as it is, 0.25. The pin's range runs from -30 to -3 dB, so -16.5 dB is
    // 13.5 / 27 = 0.5. Each setting has its own begin and end, as a host needs to record it.
    EXPECT_EQ (host.describe(), "b1 c1=0.250 e1 b4 c4=0.300 e4 b6 c6=0.500 e6");

    host.events.clear();
    titled ("Attack").getValueInterface()->setValueAsString ("loud");
    // Only changes are counted, so an empty gesture would be tolerated here.
    EXPECT_EQ (host.count (HostLog::Event::change), 0) << "text without a number changes nothing";

    host.events.clear();
    auto& enable = titled ("Enable");
    // Toggling through the reader's action must reach the host as a full gesture, and the spoken
    // value must follow at once.
    ASSERT_TRUE (enable.getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_EQ (host.describe(), "b0 c0=0.000 e0");
    EXPECT_EQ (enable.getValueInterface()->getCurrentValueAsString(), "Off");
}

TEST (EditorControlTexts, ValuesReadBackFromTheirOwnTextAndFromWhatPeopleType)
{
    for (int knob = 0; knob < 5; ++knob)
        for (double v : {0.0, 0.123, 0.5, 0.64, 1.0})
            EXPECT_NEAR (ControlTexts::knobValueFromText (knob, ControlTexts::knobValueText (knob, v), -1.0), v, 0.002) << knob << " " << v;

    const struct
    {
        const char* text;
        double pin;
    } rows[] = {{"-3", 1.0}, {"-30 dB", 0.0}, {"-16,5 dB", 0.5}, {"+10 dB", 1.0}, {"-99", 0.0}, {"dB", 0.7}, {"", 0.7}, {"nan", 0.7}};
    for (const auto& row : rows)
        EXPECT_NEAR (ControlTexts::pinValueFromText (row.text, 0.7), row.pin, 1e-9) << row.text;
}

//==============================================================================
TEST (EditorPinLight, APaintWhoseClipMissesTheThumbLeavesItStale)
{
    // Runs without any window, so the test alone decides which parts are painted. The drawing
    // object reports itself stale while the light it last drew in full differs from the current
    // one.
    PinLights lights;
    CustomLookAndFeel_Slider look (lights, 0);
    juce::Slider pin (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    pin.setRange (0.0, 1.0, 0.001);
    pin.setValue (0.0); // the thumb sits at the foot of the column
    pin.setBounds (0, 0, 28, 320);
    pin.setLookAndFeel (&look);

    juce::Image image (juce::Image::ARGB, pin.getWidth(), pin.getHeight(), true);
    // Paints the slider with the clip cut down to `exposed`, as the window system does when only
    // part of a window needs redrawing.
    const auto paint = [&] (juce::Rectangle<int> exposed)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (exposed);
        pin.paintEntireComponent (g, false);
    };

    paint (pin.getLocalBounds());
    // The starting point: one full paint brings the picture up to date, so any staleness later
    // comes from the light.
    ASSERT_FALSE (look.isStale());

    lights.light (0);
    // Switching the light on does not draw anything, so the last painted thumb is now out of date.
    ASSERT_TRUE (look.isStale());
    // A dialog closing over the top of the column exposes only that part.
    paint ({0, 0, pin.getWidth(), 40});
    EXPECT_TRUE (look.isStale()) << "the thumb was not drawn, so the screen still shows it dark";

    // A repaint that holds half the thumb leaves the other half lit on the screen.
    const auto thumb = look.thumbArea();
    // An empty area would make the partial and full paints below meaningless, so the test stops
    // here instead.
    ASSERT_FALSE (thumb.isEmpty());
    // Only the lower half is exposed. Calling that drawn would drop the repaint still needed for
    // the upper half.
    paint (thumb.withTrimmedTop (thumb.getHeight() / 2));
    EXPECT_TRUE (look.isStale()) << "half a thumb drawn is not the thumb drawn";

    paint (thumb);
    EXPECT_FALSE (look.isStale()) << "the whole thumb drawn is the thumb drawn";
    // The slider holds a plain pointer to `look` and does not own it, so the link is cut before
    // the locals are destroyed.
    pin.setLookAndFeel (nullptr);
}
