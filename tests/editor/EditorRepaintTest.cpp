#include "EditorTestSupport.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace editortest;

namespace
{
/** The real editor, noting every region it is asked to paint while on screen. */
class CountingEditor : public VantorelAudioProcessorEditor
{
public:
    using VantorelAudioProcessorEditor::VantorelAudioProcessorEditor;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        if (counting)
            painted.add (g.getClipBounds());
        VantorelAudioProcessorEditor::paint (g);
    }

    /** The whole window as it would show now, without counting the paint that makes it. */
    juce::Image snapshot()
    {
        const juce::ScopedValueSetter<bool> quiet (counting, false);
        return createComponentSnapshot (getLocalBounds());
    }

    juce::RectangleList<int> painted;
    bool counting = true;
    int paints = 0;
};

std::vector<bool> litPins (const VantorelAudioProcessor& processor)
{
    std::vector<bool> lit;
    for (int i = 0; i < VantorelAudioProcessor::numPins; ++i)
        lit.push_back (processor.pinLights().isLit (i));
    return lit;
}

class EditorRepaint : public ::testing::Test
{
protected:
    /** The user's window size the case runs at. */
    virtual float zoom() const { return 1.0f; }

    void SetUp() override
    {
        auto context = processor.editorContext();
        context.zoomSettings.reset(); // the sizes tried here are nobody's choice
        editor = std::make_unique<CountingEditor> (context);
        editor->setZoom (zoom());
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The first paint follows the window's mapping, whenever the X server gets to it.
        ASSERT_TRUE (pumpUntil ([this] { return !editor->painted.isEmpty(); }));
        settle();
    }

    void TearDown() override { editor.reset(); }

    /** Pumps until six timer ticks pass without a paint, so that whatever was pending is painted. */
    void settle()
    {
        const auto quiet = 6 * VantorelAudioProcessorEditor::timerPeriodMs;
        auto lastCount = -1;
        auto lastChange = juce::Time::getMillisecondCounterHiRes();
        const auto deadline = lastChange + 5000;
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            pump (VantorelAudioProcessorEditor::timerPeriodMs);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (editor->paints != lastCount)
            {
                lastCount = editor->paints;
                lastChange = now;
            }
            else if (now - lastChange >= quiet)
            {
                return;
            }
        }
    }

    /** Pixels that differ between two pictures of the window, in window coordinates. */
    static std::vector<juce::Point<int>> differing (const juce::Image& a, const juce::Image& b)
    {
        std::vector<juce::Point<int>> points;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    points.push_back ({x, y});
        return points;
    }

    OfflineProcessor processor;
    std::unique_ptr<CountingEditor> editor;
};

/** The same at the sizes a user picks: the panel is scaled as one picture, its repaints with it. */
class EditorRepaintAtSize : public EditorRepaint, public ::testing::WithParamInterface<float>
{
protected:
    float zoom() const override { return GetParam(); }
};
} // namespace

TEST_P (EditorRepaintAtSize, NothingIsPaintedWhileNothingChanges)
{
    // Twenty timer ticks; a stray expose from the X server may paint once, the timer never.
    const auto before = editor->paints;
    pump (20 * VantorelAudioProcessorEditor::timerPeriodMs);
    EXPECT_LE (editor->paints - before, 1) << "painted " << editor->painted.getBounds().toString() << " with nothing changed";
}

// Every pixel that changes on screen must lie in a region that was painted again, or the window
// would keep showing the old picture there; and a small change must not repaint the window.
TEST_P (EditorRepaintAtSize, EachChangeRepaintsWhereItsPixelsChangeAndLittleElse)
{
    struct Row
    {
        const char* what;
        std::function<void (VantorelAudioProcessor&)> change;
        int maxPaintedPixels;
    };
    const auto window = editor->getWidth() * editor->getHeight();
    const Row rows[] = {
        {"input knob", [] (auto& p) { writeParameter (p.inputParam, 0.8f); }, window / 4},
        {"release knob", [] (auto& p) { writeParameter (p.releaseParam, 0.9f); }, window / 4},
        {"pin 4", [] (auto& p) { writeParameter (*p.pinParams[3], 0.9f); }, window / 4},
        {"switch off", [] (auto& p) { p.enableParam.setValueNotifyingHost (0.0f); }, window / 4},
        {"switch on", [] (auto& p) { p.enableParam.setValueNotifyingHost (1.0f); }, window / 4},
        {"program from the host", [] (auto& p) { p.setCurrentProgram (3); }, window},
        // Thumbs at many heights: a paint's clip bounds span all of them, though only the thumbs are drawn.
        {"loud audio lights pins", [] (auto& p) { playLevel (p, 0.9f); }, window / 2},
        {"silence darkens them", [] (auto& p) { playLevel (p, 0.0f); }, window / 2},
    };

    // The X server may expose the whole window once at any time, most of all on a loaded machine;
    // a change that repaints far more than it should does so in every row.
    std::vector<std::string> oversized;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        settle();
        const auto before = editor->snapshot();
        const auto litBefore = litPins (processor);
        editor->painted.clear();

        row.change (processor);
        settle();

        const auto after = editor->snapshot();
        const auto changed = differing (before, after);
        ASSERT_FALSE (changed.empty() && litPins (processor) == litBefore) << "the change shows nowhere: the case tests nothing";
        for (const auto& point : changed)
            ASSERT_TRUE (editor->painted.containsPoint (point)) << "pixel " << point.toString() << " changed but was not painted again";

        // Bounding boxes of each paint's clip: an upper bound on what was drawn.
        int paintedPixels = 0;
        for (const auto& area : editor->painted)
            paintedPixels += area.getWidth() * area.getHeight();
        if (paintedPixels > row.maxPaintedPixels)
            oversized.push_back (std::string (row.what) + ": " + std::to_string (paintedPixels) + " pixels");
    }
    EXPECT_LE (oversized.size(), 1u) << ::testing::PrintToString (oversized);
}

static std::string percentName (const ::testing::TestParamInfo<float>& size)
{
    return "Percent" + std::to_string ((int) std::lround (size.param * 100.0f));
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorRepaintAtSize, ::testing::Values (1.0f, 1.5f, 0.75f), percentName);

TEST_F (EditorRepaint, AHiddenEditorCatchesUpWhenShownAgain)
{
    editor->setVisible (false);
    writeParameter (processor.outputParam, 0.1f);
    processor.enableParam.setValueNotifyingHost (0.0f);
    settle();

    editor->setVisible (true);
    settle();
    EXPECT_NEAR (editor->getDisplayValue (4), -16.0, 1e-6);

    // What the window shows equals a fresh editor's picture of the same parameters.
    const auto shown = editor->snapshot();
    const auto fresh = renderEditorSnapshot (processor.editorContext());
    EXPECT_TRUE (differing (shown, fresh).empty());
}
