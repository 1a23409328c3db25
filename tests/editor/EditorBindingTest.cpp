/*
 * Drives a real editor window over an offline processor and checks that parameters, controls and
 * the change log a host would see stay in agreement. Values travel two ways: a parameter set
 * silently reaches its control on a timer tick, and a mouse action on a control reaches the
 * parameter as a begin, change, end sequence recorded by HostLog. Tests call timerCallback()
 * directly when they need a tick at a known moment, and pump the message loop when the editor's
 * own timer has to do the work. Later tests cover pictures drawn for button states, an editor that
 * is not showing, sliders the editor does not own, and a parameter without a control.
 */
#include "DialogAnswerer.h"
#include "EditorTestSupport.h"

#include <functional>
#include <optional>

using namespace editortest;

namespace
{
// Indices in the processor's parameter list.
constexpr int attackIndex = 3;
// Pins follow the six parameters at indices 0 to 5. The argument counts from zero, so the row
// labelled "pin 5" passes 4 and gets index 10.
constexpr int pinIndex (int pin) { return 6 + pin; }

// Compares raw pixel values and returns how many differ. The loop bounds come from a alone, so b
// must be at least as large.
int countChangedPixels (const juce::Image& a, const juce::Image& b)
{
    int changed = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            changed += rawPixel (a, x, y).getNativeARGB() != rawPixel (b, x, y).getNativeARGB() ? 1 : 0;
    return changed;
}

class EditorBinding : public ::testing::Test
{
protected:
    /** Puts a value where a host's automation puts it: straight into the parameter, no notification. */
    static void automate (juce::AudioProcessorParameter& param, float value) { param.setValue (value); }

    // Turns a point inside a control into window coordinates by adding the control's top-left
    // corner. getBounds() is relative to the parent, so this holds only for direct children of the
    // editor. The result may lie outside the control, which the longer drags rely on.
    juce::Point<float> inWindow (const juce::Component& control, juce::Point<float> local) const
    {
        return control.getBounds().getTopLeft().toFloat() + local;
    }

    // Declaration order matters: the editor and the log both refer to the processor, so it is
    // built first and destroyed last. The log comes after the editor and so records nothing from
    // the editor's construction.
    OfflineProcessor processor;
    WindowedEditor editor{processor};
    HostLog host{processor};
};
} // namespace

TEST_F (EditorBinding, AutomationReachesItsControlAtTheNextTickWithoutEcho)
{
    struct Row
    {
        const char* what;
        juce::AudioProcessorParameter& param;
        float value;
        std::function<double()> shown;
        double expectedShown;
        // Empty for the switch and the pins, for which no readout is checked.
        std::optional<std::pair<int, double>> display; // index, value
    };
    auto& e = *editor;
    // Rows run in order on one editor. The switch flips between 0.499 and 0.5, which pins its
    // threshold. The input and output readouts fit 40 * value - 20: 0 gives -20, 0.5 gives 0 and 1
    // gives 20.
    const Row rows[] = {
        {"enable 0.499 is off", processor.enableParam, 0.499f, [&] { return enableButtonOf (e).getToggleState() ? 1.0 : 0.0; }, 0.0, {}},
        {"enable 0.5 is on", processor.enableParam, 0.5f, [&] { return enableButtonOf (e).getToggleState() ? 1.0 : 0.0; }, 1.0, {}},
        {"input 0", processor.inputParam, 0.0f, [&] { return knobOf (e, 0).getValue(); }, 0.0, std::pair (0, -20.0)},
        {"input 0.5", processor.inputParam, 0.5f, [&] { return knobOf (e, 0).getValue(); }, 0.5, std::pair (0, 0.0)},
        {"shape 0.64", processor.shapeParam, 0.64f, [&] { return knobOf (e, 1).getValue(); }, 0.64, std::pair (1, 64.0)},
        {"attack 0", processor.attackParam, 0.0f, [&] { return knobOf (e, 2).getValue(); }, 0.0, std::pair (2, 0.1)},
        {"release 1", processor.releaseParam, 1.0f, [&] { return knobOf (e, 3).getValue(); }, 1.0, std::pair (3, 315.0)},
        {"output 1", processor.outputParam, 1.0f, [&] { return knobOf (e, 4).getValue(); }, 1.0, std::pair (4, 20.0)},
        {"pin 5", *processor.pinParams[4], 0.3f, [&] { return pinSliderOf (e, 4).getValue(); }, 0.3, {}},
        {"pin 10", *processor.pinParams[9], 1.0f, [&] { return pinSliderOf (e, 9).getValue(); }, 1.0, {}},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The silent write leaves the control stale until the tick on the next line copies the
        // value across, so the order of these two calls is what is being tested.
        automate (row.param, row.value);
        e.timerCallback();
        EXPECT_NEAR (row.shown(), row.expectedShown, 1e-6);
        if (row.display.has_value())
        {
            EXPECT_NEAR (e.getDisplayValue (row.display->first), row.display->second, 1e-5);
        }
    }

    // The timer's own ticks copy values too, and never send one back.
    pump (4 * VantorelAudioProcessorEditor::timerPeriodMs);
    // Covers the whole table as well as the pumped ticks, because the log is not cleared after the
    // loop. A control that notified the host while being updated would leave an entry here.
    EXPECT_EQ (host.describe(), "");
}

TEST_F (EditorBinding, OwnTimerPicksUpAutomation)
{
    EXPECT_EQ (editor->getTimerInterval(), 50);
    automate (*processor.pinParams[4], 0.7f);
    // Nothing here calls timerCallback(), so the slider can only move through the running timer.
    // The tolerance absorbs the float rounding of 0.7f, which is about 1e-8.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (pinSliderOf (*editor, 4).getValue() - 0.7) < 1e-6; }));
    EXPECT_EQ (host.describe(), "");
}

TEST_F (EditorBinding, MouseDragWritesOneGestureWithAChangePerStep)
{
    struct Row
    {
        const char* what;
        std::function<juce::Slider&()> control;
        VantorelFloatParameter& param;
        // Must be the index of the same parameter as param, since the events are checked against
        // it. For the knobs it is the knob number plus one.
        int index;
        float initial;
        juce::Point<float> from; // in the control
        juce::Point<float> to;
        double expected;
    };
    auto& e = *editor;
    // Knobs move relative to their starting value, and right and up both add: 25 + 25 px is
    // 50/500, so 0.0 becomes 0.1. The output knob would reach 0.9 + 200/500 = 1.3 and stops at
    // 1.0. The pin ignores its initial 0.9, because its value comes from the mouse position: (311
    // - 235.5) / 302 = 0.25.
    const Row rows[] = {
        {"input knob, 50 px up of 500",
         [&]() -> juce::Slider& { return knobOf (e, 0); },
         processor.inputParam,
         1,
         0.5f,
         {37, 37},
         {37, -13},
         0.6},
        {"release knob, 50 px up of 1000",
         [&]() -> juce::Slider& { return knobOf (e, 3); },
         processor.releaseParam,
         4,
         0.1f,
         {37, 37},
         {37, -13},
         0.15},
        {"attack knob, 25 right and 25 up",
         [&]() -> juce::Slider& { return knobOf (e, 2); },
         processor.attackParam,
         3,
         0.0f,
         {37, 37},
         {62, 12},
         0.1},
        {"knob cannot pass its end",
         [&]() -> juce::Slider& { return knobOf (e, 4); },
         processor.outputParam,
         5,
         0.9f,
         {37, 37},
         {37, -163},
         1.0},
        // A pin jumps to the mouse: slider area y 9..311 maps 1..0.
        {"pin 5 from mid-travel down a quarter",
         [&]() -> juce::Slider& { return pinSliderOf (e, 4); },
         *processor.pinParams[4],
         pinIndex (4),
         0.9f,
         {14, 160},
         {14, 235.5f},
         0.25},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        writeParameter (row.param, row.initial);
        // The tick brings the control to the initial value before the drag. Without it a knob
        // would start from whatever it showed before, and the relative movement would end
        // elsewhere. Clearing the log afterwards keeps the setup out of the gesture count.
        e.timerCallback();
        host.events.clear();

        Mouse mouse (e);
        mouse.drag (inWindow (row.control(), row.from), inWindow (row.control(), row.to), 5);

        // Has to be an ASSERT, because front() and back() on an empty log would be undefined.
        ASSERT_FALSE (host.events.empty());
        EXPECT_EQ (host.events.front().kind, HostLog::Event::begin);
        EXPECT_EQ (host.events.back().kind, HostLog::Event::end);
        EXPECT_EQ (host.count (HostLog::Event::begin), 1) << host.describe();
        EXPECT_EQ (host.count (HostLog::Event::end), 1) << host.describe();
        // Only a lower bound, since steps that leave the value unchanged need not be logged. With
        // five even steps of 40 px the output knob goes from 0.9 to 0.98, then to 1.0, and stays
        // there, giving just two changes.
        EXPECT_GE (host.count (HostLog::Event::change), 2) << host.describe();
        for (const auto& event : host.events)
            EXPECT_EQ (event.index, row.index) << host.describe();

        EXPECT_NEAR (row.param.get(), row.expected, 1e-6);
        EXPECT_NEAR (row.control().getValue(), row.param.get(), 1e-6);
    }
}

TEST_F (EditorBinding, DoubleClickOnAttackKnobResetsItInsideAGesture)
{
    writeParameter (processor.attackParam, 0.7f);
    editor->timerCallback();
    host.events.clear();

    Mouse mouse (*editor);
    const auto centre = centreOf (knobOf (*editor, 2));
    mouse.click (centre);
    // The second click at the same spot makes the pair a double click, so the two must follow each
    // other with no movement between them.
    mouse.click (centre);

    // Each press is a (still) drag of its own; the reset is the only change and has its own pair.
    EXPECT_NE (host.describe().find ("b3 c3=0.150 e3"), std::string::npos) << host.describe();
    EXPECT_EQ (host.count (HostLog::Event::change), 1) << host.describe();
    EXPECT_EQ (host.count (HostLog::Event::begin), host.count (HostLog::Event::end));
    for (const auto& event : host.events)
        EXPECT_EQ (event.index, attackIndex);
    EXPECT_FLOAT_EQ (processor.attackParam.get(), 0.15f);
}

TEST_F (EditorBinding, AltClickOnAttackKnobResetsItInsideAGesture)
{
    writeParameter (processor.attackParam, 0.7f);
    editor->timerCallback();
    host.events.clear();

    Mouse mouse (*editor);
    mouse.click (centreOf (knobOf (*editor, 2)), juce::ModifierKeys::altModifier);

    // Compared as a whole, unlike the double click: an Alt click must not open a drag gesture in
    // addition to the reset.
    EXPECT_EQ (host.describe(), "b3 c3=0.150 e3");
    EXPECT_FLOAT_EQ (processor.attackParam.get(), 0.15f);
}

TEST_F (EditorBinding, EachWheelStepIsAGestureOfItsOwn)
{
    editor->timerCallback();
    const float before = processor.pinParams[2]->get();

    Mouse mouse (*editor);
    const auto centre = centreOf (pinSliderOf (*editor, 2));
    mouse.wheel (centre, 0.1f);
    mouse.wheel (centre, 0.1f);

    // Two wheel steps of three events each. The assertion stops the test before events 1 and 4 are
    // read from a log that is too short.
    ASSERT_EQ (host.events.size(), 6u) << host.describe();
    const HostLog::Event::Kind pattern[] = {HostLog::Event::begin, HostLog::Event::change, HostLog::Event::end};
    for (size_t i = 0; i < host.events.size(); ++i)
    {
        EXPECT_EQ (host.events[i].kind, pattern[i % 3]) << host.describe();
        EXPECT_EQ (host.events[i].index, pinIndex (2));
    }
    // Events 1 and 4 are the two changes, so the value must rise with each step: before, then the
    // first, then the second.
    EXPECT_GT (host.events[4].value, host.events[1].value);
    EXPECT_GT (host.events[1].value, before);
}

TEST_F (EditorBinding, PowerSwitchWritesEnableOnlyWhenItChanges)
{
    struct Row
    {
        const char* what;
        std::optional<float> hostMovesItFirst; // after the switch last showed the parameter
        const char* expectedHost;
        bool expectedOn;
    };
    // The rows depend on each other: the switch starts on, the first click turns it off, the
    // second turns it on again, and the third row needs it on. There the host has already written
    // 0 while the button still shows on, so the click asks for a value the parameter already has.
    // The gesture is logged without a change.
    const Row rows[] = {
        {"switching off", {}, "b0 c0=0.000 e0", false},
        {"switching on", {}, "b0 c0=1.000 e0", true},
        {"host was first", 0.0f, "b0 e0", false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        editor->timerCallback();
        // No tick may come between this write and the click. It would update the button first, and
        // the click would then switch on instead of off.
        if (row.hostMovesItFirst.has_value())
            automate (processor.enableParam, *row.hostMovesItFirst);
        host.events.clear();

        Mouse mouse (*editor);
        mouse.click (centreOf (enableButtonOf (*editor)));

        EXPECT_EQ (host.describe(), row.expectedHost);
        EXPECT_EQ (processor.enableParam.get(), row.expectedOn);
        EXPECT_EQ (enableButtonOf (*editor).getToggleState(), row.expectedOn);
    }
}

TEST_F (EditorBinding, ResetShowsItsOrangeFrameOnlyWhileHeldDown)
{
    auto& e = *editor;
    const auto reset = resetPicture();
    // Takes a new snapshot on every call, so it reports the state at that moment. Mismatches are
    // counted against the given frame laid over the editor's background at (214, 89).
    const auto shows = [&] (int frame)
    {
        const auto shot = e.createComponentSnapshot (e.getLocalBounds());
        return countMismatches (shot, 214, 89, reset, frameOf (reset, frame, 32), e.getBackgroundImage()) == 0;
    };

    Mouse mouse (e);
    const auto centre = centreOf (resetButtonOf (e));
    mouse.moveTo (centre);
    EXPECT_TRUE (shows (0)) << "hovering";
    mouse.press (centre);
    EXPECT_TRUE (shows (1)) << "held down";
    mouse.release (centre);
    EXPECT_TRUE (shows (0)) << "released";
}

TEST_F (EditorBinding, BadgeAppearsWhenAnUpdateIsKnownAndLooksTheSameWhenPressed)
{
    auto& e = *editor;
    e.setUpdateAvailable (true);
    // The badge is checked after a tick, as its visibility is brought up to date there and not
    // assumed from the setter alone.
    e.timerCallback();
    ASSERT_TRUE (noticeButtonOf (e).isVisible());

    // Badge at (482, 6): red disc of 24, white bar x 10..14 by y 4..14 and dot y 17..21.
    const auto colourAt = [&] (const juce::Image& shot, int x, int y) { return shot.getPixelAt (482 + x, 6 + y).getARGB(); };
    const auto idle = e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_EQ (colourAt (idle, 4, 12), 0xffff0000u);
    // Samples the red gap between the bar, which ends at y 14, and the dot, which starts at y 17.
    // In the window this is (494, 21).
    EXPECT_EQ (colourAt (idle, 12, 15), 0xffff0000u);
    EXPECT_EQ (colourAt (idle, 12, 6), 0xffffffffu);
    EXPECT_EQ (colourAt (idle, 12, 19), 0xffffffffu);

    Mouse mouse (e);
    mouse.press (centreOf (noticeButtonOf (e)));
    // Taken while the button is still held, and before any dialog opens, so that only the pressed
    // look can differ from the idle picture.
    const auto pressed = e.createComponentSnapshot (e.getLocalBounds());
    // Releasing completes the click, which offers the update and then shows the About box.
    DialogAnswerer answerer ({2, 1});
    mouse.release (centreOf (noticeButtonOf (e)));
    EXPECT_EQ (answerer.seen.size(), 2u);
    EXPECT_EQ (countChangedPixels (idle.getClippedImage ({482, 6, 24, 24}), pressed.getClippedImage ({482, 6, 24, 24})), 0);
}

TEST (EditorBindingHidden, HiddenEditorFollowsValuesButNeitherRecomposesNorShowsTheBadge)
{
    OfflineProcessor processor;
    // Declared after the processor so that the editor is destroyed first, even when the assertion
    // below ends the test early.
    std::unique_ptr<VantorelAudioProcessorEditor> editor (dynamic_cast<VantorelAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    ASSERT_FALSE (editor->isShowing());
    // A juce::Image shares its pixels when copied. createCopy() gives a separate picture that
    // later drawing into the background cannot alter.
    const auto composed = editor->getBackgroundImage().createCopy();

    writeParameter (processor.inputParam, 0.0f);
    writeParameter (*processor.pinParams[4], 0.9f);
    editor->setUpdateAvailable (true);
    editor->timerCallback();
    pump (4 * VantorelAudioProcessorEditor::timerPeriodMs);

    EXPECT_DOUBLE_EQ (knobOf (*editor, 0).getValue(), 0.0);
    // Stricter than the other value checks: 0.9f merely widened to double is about 0.89999998 and
    // would not pass, so the slider has to hold 0.9 to double precision.
    EXPECT_DOUBLE_EQ (pinSliderOf (*editor, 4).getValue(), 0.9);
    EXPECT_EQ (countChangedPixels (editor->getBackgroundImage(), composed), 0);
    EXPECT_FALSE (noticeButtonOf (*editor).isVisible());

    // Shown, it catches up by itself: the input readout now reads -20.0 and the badge is up.
    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return noticeButtonOf (*editor).isVisible(); }));
    EXPECT_TRUE (pumpUntil ([&] { return countChangedPixels (editor->getBackgroundImage(), composed) > 0; }));
    closeEditor (processor, editor);
}

TEST (EditorBindingForeign, SlidersNotBoundToAFloatParameterChangeNothing)
{
    OfflineProcessor processor;
    VantorelAudioProcessorEditor editor (processor.editorContext());
    HostLog host (processor);

    struct Row
    {
        const char* name;
        VantorelFloatParameter* expected;
    };
    // The lookup goes by slider name and is case-sensitive. "Enable" names a parameter too, but a
    // boolean one, so it yields null.
    const Row rows[] = {{"Input", &processor.inputParam}, {"Enable", nullptr}, {"input", nullptr}, {"", nullptr}};

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::Slider foreign (row.name);
        foreign.setValue (0.25);
        EXPECT_EQ (editor.getParameterForSlider (&foreign), row.expected);
        // Called directly, as the editor is not a listener of this slider. For "Input" the lookup
        // succeeds, yet the parameter must keep 0.5 and not take the slider's 0.25.
        editor.sliderValueChanged (&foreign);
    }
    // A slider that merely shares a knob's name is not one of the editor's own.
    EXPECT_EQ (host.count (HostLog::Event::change), 0);
    EXPECT_FLOAT_EQ (processor.inputParam.get(), 0.5f);

    juce::Slider namedLikeTheSwitch ("Enable");
    editor.sliderDragStarted (&namedLikeTheSwitch);
    editor.sliderDragEnded (&namedLikeTheSwitch);
    // An empty log also shows that the calls in the loop opened no gesture, which the change count
    // above would not reveal.
    EXPECT_EQ (host.describe(), "");
}

namespace
{
/** A processor that offers one boolean parameter the editor has no control for. */
struct ProcessorWithStraySwitch : OfflineProcessor
{
    // The base constructor has already run, so this parameter lands after those added there and
    // leaves their indices alone. addParameter() takes ownership of the object.
    ProcessorWithStraySwitch() { addParameter (new juce::AudioParameterBool (juce::ParameterID{"dbMute", 1}, "Mute", false)); }
};

/** Answers the first modal alert box, noting what it said. */
struct AlertAnswerer : juce::Timer
{
    AlertAnswerer() { startTimer (20); }
    void timerCallback() override
    {
        // Polls until the front modal component is an alert box. With no modal component, or one
        // of another type, the cast gives null and the timer tries again 20 ms later.
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        if (alert == nullptr)
            return;
        title = alert->getName();
        description = alert->getDescription();
        icon = alert->getAlertType();
        buttons = alert->getNumButtons();
        // The texts are copied before this call because the box may go away once its modal state
        // ends. Stopping the timer then limits the answerer to a single alert.
        alert->exitModalState (0);
        stopTimer();
    }
    juce::String title, description;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
    int buttons = 0;
};
} // namespace

TEST (EditorParamError, UnknownSwitchRaisesAWarningAndTheEditorStillOpens)
{
    ProcessorWithStraySwitch processor;
    // Must exist before the editor, whose constructor raises the alert. The fields are read right
    // after construction with no pumping in between, so the alert has to be answered while the
    // constructor is still running.
    AlertAnswerer answerer;
    VantorelAudioProcessorEditor editor (processor.editorContext());

    EXPECT_EQ (answerer.title, "ParamError");
    EXPECT_EQ (answerer.description, "ParamError. paramID : dbMute");
    EXPECT_EQ (answerer.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (answerer.buttons, 1);

    // The stray switch adds no child component, and the running timer checked below shows that
    // construction carried on after the warning.
    EXPECT_EQ (editor.getNumChildComponents(), 20); // nineteen controls and the resize corner
    EXPECT_EQ (enableButtonOf (editor).getName(), "Enable");
    EXPECT_TRUE (editor.isTimerRunning());
}
