// The built plug-in's editor in a real window, judged by what the screen shows: the parameters'
// values right after it opens, a host's change within a second, and the system's own mouse.

#include "ConformanceSupport.h"
#include "OfflineRenderer.h"
#include "support/LiveScreen.h"
#include "support/PanelMatch.h"

#include <cstdlib>

namespace vantorel::hosts
{
namespace
{
    /** A folder of its own in the temporary folder, removed with what it holds. */
    struct WorkFolder
    {
        const juce::File dir{juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantorel-live", "")};
        WorkFolder() { dir.createDirectory(); }
        ~WorkFolder() { dir.deleteRecursively(); }
    };

    /** The renderer's picture of the panel with `settings`, after half a second of silence. */
    juce::Image rendererPanel (const WorkFolder& folder, const juce::StringArray& settings)
    {
        const auto& dir = folder.dir;
        const auto input = dir.getChildFile ("silence.wav"), output = dir.getChildFile ("out.wav");
        const auto png = dir.getChildFile ("panel.png");
        png.deleteFile();
        juce::AudioBuffer<float> silence (2, 24000);
        silence.clear();
        if (!writeFloatWav (input, silence, sampleRate))
            return {};

        juce::StringArray arguments{"--editor-png", png.getFullPathName()};
        arguments.addArray (settings);
        juce::String log;
        if (runOfflineRenderer (input, output, arguments, log) != 0)
        {
            ADD_FAILURE() << "renderer: " << log;
            return {};
        }
        return juce::ImageFileFormat::loadFrom (png);
    }

    /** Pumps the message loop until the window's panel matches `expected`, for at most `limitMs`. */
    panelmatch::Difference waitForPanel (juce::Component& window, const juce::Image& expected, int limitMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
        for (;;)
        {
            runMessageLoop (20);
            const auto shown = livescreen::grab (window.getScreenBounds());
            const auto difference = panelmatch::compare (shown, {}, expected);
            if (difference.matches() || juce::Time::getMillisecondCounterHiRes() > deadline)
            {
                if (!difference.matches())
                {
                    // Left for whoever reads the failure.
                    const auto saved = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantorel-live-panel.png");
                    saved.deleteFile();
                    juce::FileOutputStream out (saved);
                    juce::PNGImageFormat().writeImageToStream (shown, out);
                }
                return difference;
            }
        }
    }

    juce::String setting (const char* id, float value) { return juce::String (id) + "=" + juce::String (value, 3); }

    class ConformanceLiveEditor : public testing::TestWithParam<PluginFormat>
    {
    };

    /** The host's own window around the plug-in's editor, noting every key that reaches it. Tab
        hands the keyboard to the plug-in's view, as a host's focus order does. */
    struct HostWindow : juce::Component
    {
        struct Keys : juce::KeyListener
        {
            explicit Keys (juce::Component& pluginView) : view (pluginView) {}
            bool keyPressed (const juce::KeyPress& key, juce::Component*) override
            {
                codes.add (key.getKeyCode());
                if (key.isKeyCode (juce::KeyPress::tabKey))
                    view.grabKeyboardFocus();
                return true;
            }
            juce::Component& view;
            juce::Array<int> codes;
        };

        explicit HostWindow (juce::Component& editor) : keys (editor)
        {
            setOpaque (true);
            setWantsKeyboardFocus (true);
            addKeyListener (&keys);
            addAndMakeVisible (editor);
            setSize (editor.getWidth(), editor.getHeight());
        }
        ~HostWindow() override { removeKeyListener (&keys); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
        void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }

        Keys keys;
    };

    /** Pumps the message loop until `condition` holds, for at most `limitMs`; says whether it held. */
    template <typename Condition>
    bool waitFor (HostedPlugin& plugin, Condition condition, int limitMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
        while (!condition() && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            runMessageLoop (20);
            plugin.settle();
        }
        return condition();
    }

    std::vector<float> valuesOf (const std::vector<juce::AudioProcessorParameter*>& params)
    {
        std::vector<float> values;
        for (auto* param : params)
            values.push_back (param->getValue());
        return values;
    }

    TEST_P (ConformanceLiveEditor, AClickLeavesTheHostsKeysToTheHostAndTabStillBringsThemIn)
    {
        if (std::getenv ("VANTOREL_TEST_OFFLINE") == nullptr)
            GTEST_SKIP() << "run through tests/hosts/offline-display.sh: no network, and a display";

        HostedPlugin plugin (GetParam());
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        const auto params = plugin.parameters();
        ASSERT_EQ (params.size(), (size_t) numParameters);
        auto& enable = *params[0];
        auto& pin1 = *params[6];

        const WorkFolder work;
        const auto defaults = rendererPanel (work, {});
        const auto switchedOff = rendererPanel (work, {"--set", "dbEnable=off"});
        ASSERT_TRUE (defaults.isValid() && switchedOff.isValid());

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.get().createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        HostWindow window (*editor);
        window.setTopLeftPosition (40, 30);
        window.addToDesktop (0);
        window.setVisible (true);
        // A host's window takes the keyboard as it opens; a window manager would give it anyway.
        window.toFront (true);
        ASSERT_TRUE (waitForPanel (*editor, defaults, 5000).matches());
        const auto origin = editor->getScreenPosition();
        const auto& keys = window.keys.codes;

        // A click on the INPUT knob, then a host's go-to-start, delete and nudge.
        ASSERT_TRUE (livescreen::click (origin + juce::Point<int> (60, 510)));
        waitFor (
            plugin, [] { return false; }, 200);
        const auto before = valuesOf (params);
        for (const auto key : {livescreen::Key::home, livescreen::Key::del, livescreen::Key::left})
            ASSERT_TRUE (livescreen::type (key));
        EXPECT_TRUE (waitFor (
            plugin, [&] { return keys.size() >= 3; }, 3000))
            << "the host got " << keys.size() << " of 3 keys";
        EXPECT_EQ (valuesOf (params), before) << "a key after a click on a knob changed a setting";

        // The power switch clicked off, then the host's play and stop.
        ASSERT_TRUE (livescreen::click (origin + juce::Point<int> (38, 36)));
        ASSERT_TRUE (waitFor (
            plugin, [&] { return enable.getValue() < 0.5f; }, 2000))
            << "the click did not reach the switch";
        ASSERT_TRUE (livescreen::type (livescreen::Key::space));
        EXPECT_TRUE (waitFor (
            plugin, [&] { return keys.size() >= 4; }, 3000))
            << "the host got " << keys.size() << " of 4 keys";
        EXPECT_LT (enable.getValue(), 0.5f) << "Space turned the switch back on";
        // Windows also hands the host each key's character message, so a key may arrive twice.
        for (const auto key : {juce::KeyPress::homeKey, juce::KeyPress::deleteKey, juce::KeyPress::leftKey, juce::KeyPress::spaceKey})
            EXPECT_TRUE (keys.contains (key)) << juce::KeyPress (key).getTextDescription() << " did not reach the host";
        const auto shown = waitForPanel (*editor, switchedOff, 2000);
        EXPECT_TRUE (shown.matches()) << "after the keys: " << shown.describe();

        // The way in where a host passes no keys: a double-click on the background gives pin 1 the
        // keyboard, Up moves it, and Escape gives the keyboard back to the host.
        const float pinAtStart = pin1.getValue();
        ASSERT_TRUE (livescreen::doubleClick (origin + juce::Point<int> (150, 75)));
        waitFor (
            plugin, [] { return false; }, 300);
        ASSERT_TRUE (livescreen::type (livescreen::Key::up));
        EXPECT_TRUE (waitFor (
            plugin, [&] { return pin1.getValue() > pinAtStart + 0.005f; }, 3000))
            << "a double-click on the background and Up did not move pin 1";
        ASSERT_TRUE (livescreen::type (livescreen::Key::escape));
        waitFor (
            plugin, [] { return false; }, 200);
        const auto keysBefore = keys.size();
        const float pinAfterEscape = pin1.getValue();
        ASSERT_TRUE (livescreen::type (livescreen::Key::home));
        EXPECT_TRUE (waitFor (
            plugin, [&] { return keys.size() > keysBefore; }, 3000))
            << "after Escape the host did not get its keys back";
        EXPECT_EQ (pin1.getValue(), pinAfterEscape) << "a key after Escape moved pin 1";

        // The keyboard user's way in where the host hands its keys over: the host's Tab gives the
        // plug-in's view the keyboard, the panel's Tab the first pin, and an arrow moves it.
        // On Windows the panel's own window keeps the keys it was given and passes on the rest, so
        // the panel's Tab comes first.
        const float pinBefore = pin1.getValue();
#if JUCE_LINUX
        ASSERT_TRUE (livescreen::type (livescreen::Key::tab));
        waitFor (
            plugin, [] { return false; }, 300);
#endif
        ASSERT_TRUE (livescreen::type (livescreen::Key::tab));
        waitFor (
            plugin, [] { return false; }, 200);
        ASSERT_TRUE (livescreen::type (livescreen::Key::up));
        EXPECT_TRUE (waitFor (
            plugin, [&] { return pin1.getValue() > pinBefore + 0.005f; }, 3000))
            << "Tab and Up did not move pin 1";

        window.setVisible (false);
        runMessageLoop (100);
        runPostedCalls();
        window.removeAllChildren();
        editor.reset();
        runMessageLoop (5);
    }

    TEST_P (ConformanceLiveEditor, ShowsTheParametersFollowsTheHostAndTheMouse)
    {
        if (std::getenv ("VANTOREL_TEST_OFFLINE") == nullptr)
            GTEST_SKIP() << "run through tests/hosts/offline-display.sh: no network, and a display";

        HostedPlugin plugin (GetParam());
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        auto& instance = plugin.get();
        const auto params = plugin.parameters();
        ASSERT_EQ (params.size(), (size_t) numParameters);
        auto& pin2 = *params[7];
        auto& pin5 = *params[10];

        const WorkFolder work;
        const auto defaults = rendererPanel (work, {});
        ASSERT_TRUE (defaults.isValid());

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getWidth(), panelmatch::panelWidth);
        ASSERT_EQ (editor->getHeight(), panelmatch::panelHeight);
        editor->setTopLeftPosition (40, 30);
        editor->addToDesktop (0);
        editor->setVisible (true);

        const auto opened = waitForPanel (*editor, defaults, 5000);
        EXPECT_TRUE (opened.matches()) << "right after opening: " << opened.describe();

        // A host's change, as automation makes it.
        pin5.setValueNotifyingHost (0.9f);
        plugin.settle();
        const auto moved = rendererPanel (work, {"--set", setting ("dbPin_05", pin5.getValue())});
        ASSERT_TRUE (moved.isValid());
        const auto followed = waitForPanel (*editor, moved, 1000);
        EXPECT_TRUE (followed.matches()) << "a second after the host set pin 5: " << followed.describe();

        // A click high in pin 2's column puts its thumb there, through the host's gesture.
        const auto column = panelmatch::pinColumn (1) + editor->getScreenPosition();
        const float before = pin2.getValue();
        ASSERT_TRUE (livescreen::click ({column.getCentreX(), column.getY() + 60}));
        waitFor (
            plugin, [&] { return pin2.getValue() != before; }, 2000);
        EXPECT_GT (pin2.getValue(), 0.6f) << "the click did not reach pin 2";
        const juce::StringArray clickedSettings{"--set", setting ("dbPin_05", pin5.getValue()), "--set",
                                                setting ("dbPin_02", pin2.getValue())};
        const auto clicked = rendererPanel (work, clickedSettings);
        ASSERT_TRUE (clicked.isValid());
        const auto shown = waitForPanel (*editor, clicked, 1000);
        EXPECT_TRUE (shown.matches()) << "after the click on pin 2: " << shown.describe();

        // The renderer's picture of the clicked settings drawn at a display scale.
        auto clickedAt = [&] (const char* scale)
        {
            auto settings = clickedSettings;
            settings.addArray ({"--editor-scale", scale});
            return rendererPanel (work, settings);
        };

        // The host's content scale: the window grows by it and the panel is drawn sharp at it.
        const auto atScale = clickedAt ("1.25");
        ASSERT_TRUE (atScale.isValid());
        editor->setScaleFactor (1.25f);
        const auto grown = waitForPanel (*editor, atScale, 3000);
        EXPECT_EQ (editor->getWidth(), 640);
        EXPECT_EQ (editor->getHeight(), 800);
        EXPECT_TRUE (grown.matches()) << "at the host's scale 1.25: " << grown.describe();

        // The host's window dragged to 150 % of the panel at scale 1: the panel fills it, sharp.
        const auto wide = clickedAt ("1.5");
        ASSERT_TRUE (wide.isValid());
        editor->setScaleFactor (1.0f);
        runMessageLoop (100);
        editor->setSize (768, 960);
        const auto resized = waitForPanel (*editor, wide, 3000);
        EXPECT_EQ (editor->getWidth(), 768);
        EXPECT_EQ (editor->getHeight(), 960);
        EXPECT_TRUE (resized.matches()) << "with the host's window at 768 x 960: " << resized.describe();
        // A size set this late is the user's, remembered for new windows: back to 100 % for the next
        // test, and shown so before the window goes, so that no larger picture outlives it on screen.
        editor->setSize (panelmatch::panelWidth, panelmatch::panelHeight);
        const auto back = waitForPanel (*editor, clicked, 3000);
        EXPECT_TRUE (back.matches()) << "back at 512 x 640: " << back.describe();

        editor->setVisible (false);
        runMessageLoop (100);
        runPostedCalls();
        editor.reset();
        runMessageLoop (5);
    }

    INSTANTIATE_TEST_SUITE_P (Formats, ConformanceLiveEditor, bothFormats(), formatTestName);
} // namespace
} // namespace vantorel::hosts
