/*
 * Checks where the controls sit, how the window resizes and how the sliders and buttons are set
 * up, by reading properties from an editor that is not put on the desktop. The placement table
 * pairs a lookup function with the bounds expected at 512 by 640, and the layout test walks it.
 * The resize test works on a second editor, so the fixture's own keeps its opening size.
 */
#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
class EditorGeometry : public ::testing::Test
{
protected:
    // Built before the editor and destroyed after it, as the editor works on this processor's
    // context.
    OfflineProcessor processor;
    VantorelAudioProcessorEditor editor{processor.editorContext()};
};

struct Placement
{
    const char* control;
    // A lookup and not a reference, so that the table can be built without an editor.
    std::function<juce::Component&(VantorelAudioProcessorEditor&)> find;
    juce::Rectangle<int> bounds;
};

std::vector<Placement> placements()
{
    std::vector<Placement> rows{
        {"enableButton", [] (auto& e) -> juce::Component& { return enableButtonOf (e); }, {13, 11, 44, 44}},
        {"logoButton", [] (auto& e) -> juce::Component& { return logoButtonOf (e); }, {212, 11, 289, 50}},
        {"resetButton", [] (auto& e) -> juce::Component& { return resetButtonOf (e); }, {214, 89, 86, 32}},
        {"noticeButton", [] (auto& e) -> juce::Component& { return noticeButtonOf (e); }, {482, 6, 24, 24}},
        {"inputKnob", [] (auto& e) -> juce::Component& { return knobOf (e, 0); }, {23, 473, 74, 74}},
        {"shapeKnob", [] (auto& e) -> juce::Component& { return knobOf (e, 1); }, {121, 473, 74, 74}},
        {"attackKnob", [] (auto& e) -> juce::Component& { return knobOf (e, 2); }, {219, 473, 74, 74}},
        {"releaseKnob", [] (auto& e) -> juce::Component& { return knobOf (e, 3); }, {317, 473, 74, 74}},
        {"outputKnob", [] (auto& e) -> juce::Component& { return knobOf (e, 4); }, {415, 473, 74, 74}},
    };
    // The pins stand 38 pixels apart and are 28 wide; the last is at 72 + 9 * 38 = 414.
    const int pinX[] = {72, 110, 148, 186, 224, 262, 300, 338, 376, 414};
    // Each lookup captures i by value, because it runs after this loop has ended.
    for (int i = 0; i < 10; ++i)
        rows.push_back ({"pinSlider", [i] (auto& e) -> juce::Component& { return pinSliderOf (e, i); }, {pinX[i], 135, 28, 320}});
    return rows;
}
} // namespace

TEST_F (EditorGeometry, WindowOpensAt512By640AndResizesFrom75To200PercentKeepingItsAspect)
{
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 512, 640));
    EXPECT_TRUE (editor.isResizable());

    // One that remembers nothing, so that the sizes tried here do not reach the other tests' windows.
    auto context = processor.editorContext();
    context.zoomSettings.reset();
    VantorelAudioProcessorEditor resizable (context);

    const struct
    {
        // 768 by 960 is 150 percent and passes unchanged. 100 by 100 is raised to 75 percent, 512
        // * 0.75 = 384 by 640 * 0.75 = 480, and 5000 by 5000 is cut to 200 percent, 1024 by 1280.
        juce::Rectangle<int> asked, got;
    } rows[] = {
        {{0, 0, 768, 960}, {0, 0, 768, 960}},
        {{0, 0, 100, 100}, {0, 0, 384, 480}},
        {{0, 0, 5000, 5000}, {0, 0, 1024, 1280}},
    };
    for (const auto& row : rows)
    {
        // Goes through the editor's constrainer, which a plain setBounds would bypass.
        resizable.setBoundsConstrained (row.asked);
        EXPECT_EQ (resizable.getBounds(), row.got) << row.asked.toString();
    }
}

TEST_F (EditorGeometry, EveryControlSitsOverItsArtwork)
{
    // Nine single controls and ten pins make 19 rows, so 20 children are expected; a control added
    // without a row fails here.
    const auto rows = placements();
    // The controls, and the window's resize corner on top of them.
    ASSERT_EQ (editor.getNumChildComponents(), (int) rows.size() + 1);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& control = rows[i].find (editor);
        EXPECT_EQ (control.getBounds(), rows[i].bounds) << rows[i].control << " row " << i;
        // getBounds is relative to the parent, so the expected numbers are window positions only
        // for direct children of the editor.
        EXPECT_EQ (control.getParentComponent(), &editor) << rows[i].control;
    }
}

TEST_F (EditorGeometry, KnobsResetAndDragAsTheirParameterNeeds)
{
    struct Row
    {
        VantorelFloatParameter& param;
        double doubleClickValue;
        // Pixels of mouse travel for the whole range from 0 to 1. At 500 a pixel moves the value
        // by 0.002, at 1000 by 0.001, which is one step of the slider.
        int dragPixels;
    };
    // In the order of knobOf, since the loop uses k for both.
    const Row rows[] = {
        {processor.inputParam, 0.5, 500},    {processor.shapeParam, 0.64, 500}, {processor.attackParam, 0.15, 500},
        {processor.releaseParam, 0.2, 1000}, {processor.outputParam, 0.5, 500},
    };

    for (int k = 0; k < 5; ++k)
    {
        const auto& row = rows[k];
        const auto& knob = knobOf (editor, k);
        SCOPED_TRACE (row.param.paramID);
        EXPECT_EQ (knob.getName(), row.param.name);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), row.doubleClickValue);
        EXPECT_EQ (knob.getMouseDragSensitivity(), row.dragPixels);
        EXPECT_FALSE (knob.getSliderSnapsToMousePosition());
    }
}

TEST_F (EditorGeometry, AllFifteenSlidersShareTheParameterRange)
{
    std::vector<juce::Slider*> sliders;
    for (int k = 0; k < 5; ++k)
        sliders.push_back (&knobOf (editor, k));
    for (int i = 0; i < 10; ++i)
        sliders.push_back (&pinSliderOf (editor, i));

    for (auto* slider : sliders)
    {
        SCOPED_TRACE (slider->getName());
        EXPECT_EQ (slider->getMinimum(), 0.0);
        EXPECT_EQ (slider->getMaximum(), 1.0);
        EXPECT_DOUBLE_EQ (slider->getInterval(), 0.001);
    }
}

TEST_F (EditorGeometry, PinSlidersAreNamedAfterTheirPinAndFollowTheMouse)
{
    for (int i = 0; i < 10; ++i)
    {
        const auto& pin = pinSliderOf (editor, i);
        EXPECT_EQ (pin.getName(), processor.pinParams[(size_t) i]->name);
        EXPECT_EQ (pin.getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (pin.getTextBoxPosition(), juce::Slider::NoTextBox);
        // A press on the track takes the thumb to the mouse; the knobs have this turned off, so a
        // press alone does not move them.
        EXPECT_TRUE (pin.getSliderSnapsToMousePosition());
    }
}

TEST_F (EditorGeometry, ButtonsStartAsTheBackgroundShowsThem)
{
    EXPECT_EQ (enableButtonOf (editor).getName(), "Enable");
    EXPECT_TRUE (enableButtonOf (editor).getButtonText().isEmpty());
    EXPECT_TRUE (enableButtonOf (editor).getToggleState());
    EXPECT_TRUE (logoButtonOf (editor).getToggleState());
    // The badge stays hidden until setUpdateAvailable has been given true.
    EXPECT_FALSE (noticeButtonOf (editor).isVisible());

    // The click handler tells these three apart from the switch by their empty names.
    EXPECT_TRUE (logoButtonOf (editor).getName().isEmpty());
    EXPECT_TRUE (noticeButtonOf (editor).getName().isEmpty());
    EXPECT_TRUE (resetButtonOf (editor).getName().isEmpty());

    EXPECT_TRUE (enableButtonOf (editor).getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_TRUE (logoButtonOf (editor).getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_TRUE (noticeButtonOf (editor).getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_TRUE (resetButtonOf (editor).getMouseCursor() == juce::MouseCursor::NormalCursor);
}
