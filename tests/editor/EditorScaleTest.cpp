#include "EditorTestSupport.h"

#include <cmath>
#include <limits>

using namespace editortest;

namespace
{
inline juce::Image background2x() { return picture (BinaryData::background2x_png, BinaryData::background2x_pngSize); }
inline juce::Image pin2x() { return picture (BinaryData::pin2x_png, BinaryData::pin2x_pngSize); }
inline juce::Image knob2x() { return picture (BinaryData::knob2x_png, BinaryData::knob2x_pngSize); }
inline juce::Image power2x() { return picture (BinaryData::power2x_png, BinaryData::power2x_pngSize); }
inline juce::Image logo2x() { return picture (BinaryData::logo2x_png, BinaryData::logo2x_pngSize); }
inline juce::Image reset2x() { return picture (BinaryData::reset2x_png, BinaryData::reset2x_pngSize); }
inline juce::Image digits2x() { return picture (BinaryData::digits2x_png, BinaryData::digits2x_pngSize); }
inline juce::Image point2x() { return picture (BinaryData::point2x_png, BinaryData::point2x_pngSize); }

constexpr int pinLeft (int i) { return 72 + 38 * i; }
constexpr int pinTop = 135;
constexpr int knobLeft (int k) { return 23 + 98 * k; }
constexpr int knobTop = 473;
constexpr int displayLeft (int k) { return 20 + 98 * k; }
constexpr int displayTop = 576;
const juce::Rectangle<int> badgeArea{482, 6, 24, 24};

/** A window pixel as the mean of its 2 x 2 physical pixels, premultiplied components. */
juce::Image reducedToWindowPixels (const juce::Image& shot)
{
    juce::Image out (juce::Image::ARGB, shot.getWidth() / 2, shot.getHeight() / 2, true);
    for (int y = 0; y < out.getHeight(); ++y)
    {
        for (int x = 0; x < out.getWidth(); ++x)
        {
            int sum[4] = {};
            for (int dy = 0; dy < 2; ++dy)
            {
                for (int dx = 0; dx < 2; ++dx)
                {
                    const auto p = rawPixel (shot, 2 * x + dx, 2 * y + dy);
                    sum[0] += p.getAlpha();
                    sum[1] += p.getRed();
                    sum[2] += p.getGreen();
                    sum[3] += p.getBlue();
                }
            }
            juce::PixelARGB mean ((juce::uint8) ((sum[0] + 2) / 4), (juce::uint8) ((sum[1] + 2) / 4), (juce::uint8) ((sum[2] + 2) / 4),
                                  (juce::uint8) ((sum[3] + 2) / 4));
            juce::Image::BitmapData data (out, x, y, 1, 1, juce::Image::BitmapData::writeOnly);
            *reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (0, 0)) = mean;
        }
    }
    return out;
}

/** Mean absolute difference of the colour components of two pictures over `area`. */
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = rawPixel (a, x, y);
            const auto q = rawPixel (b, x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    }
    return sum / (3.0 * area.getWidth() * area.getHeight());
}

/** 2 x 2 blocks of `area` (window pixels) whose four physical pixels are not all equal: none in
    a picture that was only enlarged. */
int detailedBlocks (const juce::Image& shot, juce::Rectangle<int> area)
{
    int blocks = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto first = rawPixel (shot, 2 * x, 2 * y).getNativeARGB();
            const bool uniform = rawPixel (shot, 2 * x + 1, 2 * y).getNativeARGB() == first &&
                                 rawPixel (shot, 2 * x, 2 * y + 1).getNativeARGB() == first &&
                                 rawPixel (shot, 2 * x + 1, 2 * y + 1).getNativeARGB() == first;
            blocks += uniform ? 0 : 1;
        }
    }
    return blocks;
}

/** Frame `frame` (window pixels high) of a 2x picture, in its own pixels. */
juce::Rectangle<int> frameOf2x (const juce::Image& image, int frame, int frameHeight)
{
    return {0, 2 * frame * frameHeight, image.getWidth(), 2 * frameHeight};
}

class EditorAtScaleTwo : public ::testing::Test
{
protected:
    /** Mismatches of the part `source` of a 2x picture drawn at window position (x, y). */
    int mismatches2x (const juce::Image& shot, int x, int y, const juce::Image& image, juce::Rectangle<int> source) const
    {
        return countMismatches (shot, 2 * x, 2 * y, image, source, background2x());
    }

    int glyphMismatches2x (const juce::Image& shot, int x, char glyph) const
    {
        if (glyph == '.')
        {
            const auto point = point2x();
            return mismatches2x (shot, x, displayTop, point, point.getBounds());
        }
        const auto digits = digits2x();
        return mismatches2x (shot, x, displayTop, digits, frameOf2x (digits, glyph == '-' ? 10 : glyph - '0', 22));
    }

    OfflineProcessor processor;
};
} // namespace

TEST_F (EditorAtScaleTwo, SnapshotHasTwicePhysicalPixelsInEachDirectionAndIsOpaque)
{
    const auto shot = renderEditorSnapshot (processor.editorContext(), 2.0f);
    ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 1024, 1280));
    for (const auto& p : {juce::Point<int> (0, 0), juce::Point<int> (1023, 1279), juce::Point<int> (600, 600)})
        EXPECT_EQ (rawPixel (shot, p.x, p.y).getAlpha(), 255) << p.toString();
}

TEST_F (EditorAtScaleTwo, ThumbsKnobsPowerResetAndLogoAreTheTwiceSizePicturesPixelForPixel)
{
    struct Row
    {
        float pins;
        int thumbTop; // window pixels within the slider, as at scale 1
        float knobs;
        int knobFrame;
        float enable;
        int powerFrame;
    };
    const Row rows[] = {{0.0f, 265, 0.002f, 2, 0.0f, 0}, {0.5f, 136, 0.003f, 3, 1.0f, 1}, {1.0f, 7, 0.001f, 1, 0.5f, 1}};

    const auto pin = pin2x(), knob = knob2x(), power = power2x(), logo = logo2x(), reset = reset2x();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.pins);
        setAllPins (processor, row.pins);
        setAllKnobs (processor, row.knobs);
        static_cast<juce::AudioProcessorParameter&> (processor.enableParam).setValue (row.enable);
        const auto shot = renderEditorSnapshot (processor.editorContext(), 2.0f);

        for (int i = 0; i < 10; ++i)
        {
            const int frame = processor.pinLights().isLit (i) ? 1 : 0;
            EXPECT_EQ (mismatches2x (shot, pinLeft (i), pinTop + row.thumbTop, pin, frameOf2x (pin, frame, 37)), 0) << "pin " << i;
            EXPECT_GT (mismatches2x (shot, pinLeft (i), pinTop + row.thumbTop + 1, pin, frameOf2x (pin, frame, 37)), 0) << "pin " << i;
            EXPECT_GT (mismatches2x (shot, pinLeft (i), pinTop + row.thumbTop, pin, frameOf2x (pin, 1 - frame, 37)), 0) << "pin " << i;
        }
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ (mismatches2x (shot, knobLeft (k), knobTop, knob, frameOf2x (knob, row.knobFrame, 74)), 0) << "knob " << k;
            EXPECT_GT (mismatches2x (shot, knobLeft (k), knobTop, knob, frameOf2x (knob, (row.knobFrame + 1) % 4, 74)), 0) << "knob " << k;
        }
        EXPECT_EQ (mismatches2x (shot, 13, 11, power, frameOf2x (power, row.powerFrame, 44)), 0);
        EXPECT_GT (mismatches2x (shot, 13, 11, power, frameOf2x (power, 1 - row.powerFrame, 44)), 0);
        EXPECT_EQ (mismatches2x (shot, 214, 89, reset, frameOf2x (reset, 0, 32)), 0);
        EXPECT_EQ (mismatches2x (shot, 212, 11, logo, logo.getBounds()), 0);
    }
}

TEST_F (EditorAtScaleTwo, ReadoutsUseTheTwiceSizeGlyphsAtTheirWindowPositions)
{
    struct Row
    {
        VantorelFloatParameter& param;
        float value;
        int field;
        const char* text;
        std::vector<int> glyphOffsets; // window pixels from the field's left
    };
    const Row rows[] = {
        {processor.inputParam, 0.0f, 0, "-20.0", {0, 16, 32, 48, 56}},
        {processor.attackParam, 0.0f, 2, "0.1", {32, 48, 56}},
        {processor.releaseParam, 1.0f, 3, "315.0", {0, 16, 32, 48, 56}},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        writeParameter (row.param, row.value);
        const auto shot = renderEditorSnapshot (processor.editorContext(), 2.0f);

        const std::string text = row.text;
        ASSERT_EQ (text.size(), row.glyphOffsets.size());
        for (size_t j = 0; j < text.size(); ++j)
            EXPECT_EQ (glyphMismatches2x (shot, displayLeft (row.field) + row.glyphOffsets[j], text[j]), 0) << "glyph " << j;

        // The empty cells in front of a short text show the bare 2x panel.
        const int blank = row.glyphOffsets.front();
        const juce::Rectangle<int> cells{2 * displayLeft (row.field), 2 * displayTop, 2 * blank, 44};
        const auto panel = background2x();
        EXPECT_EQ (countMismatches (shot, cells.getX(), cells.getY(), panel, cells, panel), 0);
    }
}

TEST_F (EditorAtScaleTwo, ReducedToWindowPixelsEachRegionIsCloseToTheScaleOneWindow)
{
    // Lit and unlit pins, all four knob frames, on and off states among the readouts.
    for (int i = 0; i < 10; ++i)
        writeParameter (*processor.pinParams[(size_t) i], 0.1f * (float) i);
    const std::array<VantorelFloatParameter*, 5> knobs{&processor.inputParam, &processor.shapeParam, &processor.attackParam,
                                                       &processor.releaseParam, &processor.outputParam};
    for (int k = 0; k < 5; ++k)
        writeParameter (*knobs[(size_t) k], 0.201f + 0.001f * (float) k);

    const auto one = renderEditorSnapshot (processor.editorContext(), 1.0f);
    const auto two = reducedToWindowPixels (renderEditorSnapshot (processor.editorContext(), 2.0f));

    struct Region
    {
        std::string what;
        juce::Rectangle<int> area;
    };
    std::vector<Region> regions{{"power", {13, 11, 44, 44}}, {"reset", {214, 89, 86, 32}}};
    for (int i = 0; i < 10; ++i)
        regions.push_back ({"pin " + std::to_string (i), {pinLeft (i), pinTop, 28, 320}});
    for (int k = 0; k < 5; ++k)
    {
        regions.push_back ({"knob " + std::to_string (k), {knobLeft (k), knobTop, 74, 74}});
        regions.push_back ({"readout " + std::to_string (k), {displayLeft (k), displayTop, 80, 22}});
    }

    // The same drawing, finer: on average within a few levels of 255 (about 1.5 for the pins and
    // readouts, 3 for the knobs here).
    constexpr double closeEnough = 4.0;
    for (const auto& region : regions)
        EXPECT_LT (meanDifference (one, two, region.area), closeEnough) << region.what;
}

TEST_F (EditorAtScaleTwo, BadgeIsDrawnAtThePhysicalResolutionAndMatchesScaleOneWhenReduced)
{
    std::unique_ptr<VantorelAudioProcessorEditor> editor (dynamic_cast<VantorelAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    noticeButtonOf (*editor).setVisible (true);

    const auto one = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto twoShot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
    const auto two = reducedToWindowPixels (twoShot);
    closeEditor (processor, editor);

    EXPECT_LT (meanDifference (one, two, badgeArea), 4.0);
    // The bar of the mark, x 10..14 of the badge, is exactly eight physical pixels wide.
    const int barRow = 2 * (6 + 8);
    EXPECT_EQ (twoShot.getPixelAt (2 * (482 + 10) - 1, barRow).getARGB(), 0xffff0000u);
    for (int x = 2 * (482 + 10); x < 2 * (482 + 14); ++x)
        EXPECT_EQ (twoShot.getPixelAt (x, barRow).getARGB(), 0xffffffffu) << x;
    EXPECT_EQ (twoShot.getPixelAt (2 * (482 + 14), barRow).getARGB(), 0xffff0000u);
    // The rim of the disc is smoothed at physical, not window, resolution.
    EXPECT_GT (detailedBlocks (twoShot, badgeArea), 20);
}

TEST_F (EditorAtScaleTwo, TwiceSizePicturesAreDecodedOnlyOnceAScaleAboveOneIsUsed)
{
    const std::pair<const char*, const char*> pictures[] = {
        {"background", BinaryData::background2x_png}, {"knob", BinaryData::knob2x_png},   {"pin", BinaryData::pin2x_png},
        {"power", BinaryData::power2x_png},           {"logo", BinaryData::logo2x_png},   {"reset", BinaryData::reset2x_png},
        {"digits", BinaryData::digits2x_png},         {"point", BinaryData::point2x_png},
    };
    // The image cache keys a picture decoded from memory by its address.
    const auto decoded = [] (const char* data)
    { return juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) data).isValid(); };

    juce::ImageCache::releaseUnusedImages();
    renderEditorSnapshot (processor.editorContext(), 1.0f);
    for (const auto& [name, data] : pictures)
        EXPECT_FALSE (decoded (data)) << name << " at scale 1";

    renderEditorSnapshot (processor.editorContext(), 2.0f);
    for (const auto& [name, data] : pictures)
        EXPECT_TRUE (decoded (data)) << name << " at scale 2";
}

TEST (EditorHostScale, ScaleFromTheHostIsCheckedBeforeItReachesTheWindow)
{
    OfflineProcessor processor;
    std::unique_ptr<VantorelAudioProcessorEditor> editor (dynamic_cast<VantorelAudioProcessorEditor*> (processor.createEditorIfNeeded()));

    struct Row
    {
        float requested;
        float applied;
    };
    const Row rows[] = {
        {2.0f, 2.0f},
        {1.5f, 1.5f},
        {1.0f, 1.0f},
        {0.5f, 0.5f},
        {0.1f, 0.5f},
        {100.0f, 4.0f},
        {0.0f, 1.0f},
        {-2.0f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.requested);
        editor->setScaleFactor (row.requested);
        EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (row.applied));
        // The layout stays in window pixels whatever the scale.
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 512, 640));
        EXPECT_EQ (knobOf (*editor, 0).getBounds(), juce::Rectangle<int> (23, 473, 74, 74));
    }
    closeEditor (processor, editor);
}

namespace
{
/** Where the scale comes from: none, the desktop (as the Standalone gets it) or the host (as the
    VST3 and LV2 wrappers pass it, through setScaleFactor on an editor inside their own window). */
enum class ScaleSource
{
    none,
    desktop,
    host
};

/** The editor in a top-level window of the wrappers' kind: a holder component with the editor as
    its only child. Mouse events enter through the window's peer in its own (physical) pixels. */
class ScaledWindow
{
public:
    ScaledWindow (VantorelAudioProcessor& p, ScaleSource source)
        : processor (p), editor (dynamic_cast<VantorelAudioProcessorEditor*> (p.createEditorIfNeeded()))
    {
        if (source == ScaleSource::desktop)
            juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);
        if (source == ScaleSource::host)
            editor->setScaleFactor (2.0f);

        holder.addAndMakeVisible (*editor);
        holder.setSize (editor->getBoundsInParent().getWidth(), editor->getBoundsInParent().getHeight());
        holder.setTopLeftPosition (40, 40);
        holder.addToDesktop (0);
        holder.setVisible (true);
        // The controls show the parameters from the first tick on; start from there.
        editor->timerCallback();
        pump (30);
    }

    ~ScaledWindow()
    {
        holder.removeChildComponent (editor.get());
        closeEditor (processor, editor);
        holder.removeFromDesktop();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        pump (10);
    }

    juce::ComponentPeer& peer() const { return *holder.getPeer(); }

    /** A point of the editor (window pixels) in the peer's pixels. */
    juce::Point<float> toPeer (juce::Point<float> inEditor) const
    {
        return holder.getLocalPoint (editor.get(), inEditor) * holder.getDesktopScaleFactor();
    }

    void press (juce::Point<float> p) { send (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)); }
    void moveTo (juce::Point<float> p) { send (p, juce::ModifierKeys::currentModifiers); }
    void release (juce::Point<float> p) { send (p, juce::ModifierKeys::currentModifiers.withoutMouseButtons()); }
    void click (juce::Point<float> p)
    {
        press (p);
        release (p);
    }

    VantorelAudioProcessor& processor;
    std::unique_ptr<VantorelAudioProcessorEditor> editor;

private:
    void send (juce::Point<float> inEditor, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (inEditor), mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 1000);
    }

    juce::Component holder;
    juce::int64 time = juce::Time::currentTimeMillis();
};

class EditorInScaledWindow : public ::testing::TestWithParam<ScaleSource>
{
};

std::string sourceName (const ::testing::TestParamInfo<ScaleSource>& info)
{
    return info.param == ScaleSource::none ? "Unscaled" : (info.param == ScaleSource::desktop ? "DesktopScale" : "HostScale");
}

/** Every parameter's value after a sequence of gestures in a window of the given scale. */
std::vector<float> valuesAfterGestures (ScaleSource source)
{
    OfflineProcessor processor;
    ScaledWindow window (processor, source);
    auto& e = *window.editor;

    const auto at = [&] (const juce::Component& c, float x, float y)
    { return c.getBounds().getTopLeft().toFloat() + juce::Point<float> (x, y); };

    // A knob dragged up by 40 window pixels, one down by 25 along its left edge.
    window.press (at (knobOf (e, 0), 37, 37));
    window.moveTo (at (knobOf (e, 0), 37, 17));
    window.moveTo (at (knobOf (e, 0), 37, -3));
    window.release (at (knobOf (e, 0), 37, -3));
    window.press (at (knobOf (e, 3), 1, 40));
    window.moveTo (at (knobOf (e, 3), 1, 65));
    window.release (at (knobOf (e, 3), 1, 65));
    // Pins clicked near their top and bottom ends and at an odd row.
    window.click (at (pinSliderOf (e, 2), 14, 12));
    window.click (at (pinSliderOf (e, 5), 27, 300));
    window.click (at (pinSliderOf (e, 7), 1, 141));
    // Just outside a pin and a knob: nothing.
    window.click (at (pinSliderOf (e, 8), -1, 100));
    window.click (at (knobOf (e, 4), 74, 37));
    // The power switch at its last pixel.
    window.click (at (enableButtonOf (e), 43, 43));
    pump (10);

    std::vector<float> values;
    for (auto* param : processor.getParameters())
        values.push_back (param->getValue());
    return values;
}
} // namespace

TEST_P (EditorInScaledWindow, WindowHasPhysicalPixelsForItsScaleAndComposesItsPanelAtThem)
{
    OfflineProcessor processor;
    ScaledWindow window (processor, GetParam());
    const int scale = GetParam() == ScaleSource::none ? 1 : 2;

    EXPECT_EQ (window.peer().getBounds().getWidth() * window.peer().getPlatformScaleFactor(), 512.0 * scale);
    EXPECT_EQ (window.peer().getBounds().getHeight() * window.peer().getPlatformScaleFactor(), 640.0 * scale);
    EXPECT_EQ (window.editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 512, 640));

    // The first paint of the real window recomposes the panel at the window's resolution.
    window.editor->repaint();
    EXPECT_TRUE (pumpUntil ([&] { return window.editor->getBackgroundImage().getWidth() == 512 * scale; }))
        << window.editor->getBackgroundImage().getWidth();
    EXPECT_EQ (window.editor->getBackgroundImage().getHeight(), 640 * scale);
}

TEST (EditorScaledGestures, GesturesInWindowPixelsChangeTheSameParametersAtEveryScale)
{
    const auto reference = valuesAfterGestures (ScaleSource::none);

    // The gestures did move things, so equal values are not just equal defaults.
    OfflineProcessor fresh;
    int changed = 0;
    for (size_t i = 0; i < reference.size(); ++i)
        changed += reference[i] != fresh.getParameters()[(int) i]->getValue() ? 1 : 0;
    EXPECT_EQ (changed, 6) << "two knobs, three pins, the power switch";

    for (const auto source : {ScaleSource::desktop, ScaleSource::host})
        EXPECT_EQ (valuesAfterGestures (source), reference) << (source == ScaleSource::desktop ? "desktop scale" : "host scale");
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorInScaledWindow, ::testing::Values (ScaleSource::none, ScaleSource::desktop, ScaleSource::host),
                          sourceName);
