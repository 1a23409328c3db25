/*
 * Renders the editor into an image and compares it pixel by pixel with the artwork. A case sets
 * parameters or plays audio, takes a fresh snapshot and counts the mismatches between one spot of
 * it and one frame of a picture strip, with the bare panel as background. A count of zero shows
 * the right frame at the right place. Several cases also require a neighbouring frame or position
 * to mismatch, so that a comparison unable to tell them apart cannot pass. Positions are for the
 * window at 512 by 640.
 */
#include "EditorTestSupport.h"

#include <array>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>

using namespace editortest;

namespace
{
// Hands the normalised value to the parameter through the base class and, unlike
// setValueNotifyingHost, does not tell the host.
void setRaw (juce::AudioProcessorParameter& param, float value) { param.setValue (value); }

// Runs from 72 for pin 0 to 414 for pin 9.
constexpr int pinLeft (int i) { return 72 + 38 * i; }
constexpr int pinTop = 135;
// Runs from 23 for knob 0 to 415 for knob 4.
constexpr int knobLeft (int k) { return 23 + 98 * k; }
constexpr int knobTop = 473;
constexpr int displayTop = 576;

class EditorPixels : public ::testing::Test
{
protected:
    // thumbTop counts from the top of the slider, so pinTop is added to reach window coordinates.
    int pinMismatches (const juce::Image& shot, int pin, int thumbTop, int frame) const
    {
        const auto pinImage = pinPicture();
        return countMismatches (shot, pinLeft (pin), pinTop + thumbTop, pinImage, frameOf (pinImage, frame, 37), background);
    }

    int knobMismatches (const juce::Image& shot, int knob, int frame) const
    {
        const auto knobImage = knobPicture();
        return countMismatches (shot, knobLeft (knob), knobTop, knobImage, frameOf (knobImage, frame, 74), background);
    }

    int powerMismatches (const juce::Image& shot, int frame) const
    {
        const auto power = powerPicture();
        return countMismatches (shot, 13, 11, power, frameOf (power, frame, 44), background);
    }

    /** A glyph of the seven-segment font drawn at (x, displayTop). */
    int glyphMismatches (const juce::Image& shot, int x, char glyph) const
    {
        if (glyph == '.')
        {
            const auto point = pointPicture();
            return countMismatches (shot, x, displayTop, point, point.getBounds(), background);
        }
        // The strip holds the digits 0 to 9 in cells 0 to 9 and the minus sign in cell 10, so '7'
        // gives cell 7. Only these characters and the point handled above may be passed, as others
        // give a cell outside that range.
        const int cell = glyph == '-' ? 10 : glyph - '0';
        const auto digits = digitsPicture();
        return countMismatches (shot, x, displayTop, digits, frameOf (digits, cell, 22), background);
    }

    /** Pixels of the area that differ from the bare panel. */
    int changedFromPanel (const juce::Image& shot, juce::Rectangle<int> area) const
    {
        // Right and bottom edges are exclusive, so an area of zero width counts nothing. The
        // readout test relies on this for a text that fills its field from offset 0.
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (rawPixel (shot, x, y).getNativeARGB() != rawPixel (background, x, y).getNativeARGB())
                    ++changed;
        return changed;
    }

    OfflineProcessor processor;
    const juce::Image background = backgroundPicture();
};
} // namespace

TEST_F (EditorPixels, SnapshotIsTheWholeOpaqueWindow)
{
    const auto shot = renderEditorSnapshot (processor.editorContext());
    ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 512, 640));
    for (const auto& p : {juce::Point<int> (0, 0), juce::Point<int> (511, 639), juce::Point<int> (300, 300)})
        EXPECT_EQ (rawPixel (shot, p.x, p.y).getAlpha(), 255) << p.toString();
}

TEST_F (EditorPixels, PinThumbFollowsValueOverTheGrid)
{
    struct Row
    {
        float value;
        int thumbTop; // within the 320-pixel slider
    };
    // The thumb travels 265 - 7 = 258 pixels, upwards as the value grows, and 0.5 lies halfway at
    // 265 - 129 = 136.
    for (const auto row : {Row{0.0f, 265}, Row{0.5f, 136}, Row{1.0f, 7}})
    {
        SCOPED_TRACE (row.value);
        setAllPins (processor, row.value);
        const auto shot = renderEditorSnapshot (processor.editorContext());

        for (int i = 0; i < 10; ++i)
        {
            // The frame follows the processor's own flag, so the position check holds whichever
            // pins happen to be lit.
            const int frame = processor.pinLights().isLit (i) ? 1 : 0;
            EXPECT_EQ (pinMismatches (shot, i, row.thumbTop, frame), 0) << "pin " << i;
            // One pixel higher or lower must mismatch, which pins the position down exactly.
            EXPECT_GT (pinMismatches (shot, i, row.thumbTop - 1, frame), 0) << "pin " << i;
            EXPECT_GT (pinMismatches (shot, i, row.thumbTop + 1, frame), 0) << "pin " << i;
        }
    }
}

TEST_F (EditorPixels, PinsLightWhereTheEngineReportsTheirBandActive)
{
    setAllPins (processor, 0.5f);
    // Starts with all pins dark, so the first round passes the change check below only if at least
    // one pin is lit.
    std::array<bool, 10> previous{};

    // A fresh processor (pin 3 lit), a -20 dB signal, then silence: each changes some flags.
    for (const auto level : {std::optional<float>(), std::optional<float> (0.1f), std::optional<float> (0.0f)})
    {
        SCOPED_TRACE (level.value_or (-1.0f));
        // The empty optional stands for a processor that has played nothing; the -1 above is only
        // its label in the trace.
        if (level.has_value())
            playLevel (processor, *level);

        std::array<bool, 10> flags{};
        for (int i = 0; i < 10; ++i)
            flags[(size_t) i] = processor.pinLights().isLit (i);
        EXPECT_NE (flags, previous) << "the audio did not change any pin's state";
        previous = flags;

        const auto shot = renderEditorSnapshot (processor.editorContext());
        for (int i = 0; i < 10; ++i)
        {
            const int frame = flags[(size_t) i] ? 1 : 0;
            EXPECT_EQ (pinMismatches (shot, i, 136, frame), 0) << "pin " << i;
            EXPECT_GT (pinMismatches (shot, i, 136, 1 - frame), 0) << "pin " << i;
        }
    }
}

TEST_F (EditorPixels, KnobRimStepsOneFramePerThousandthOfItsRange)
{
    struct Row
    {
        float value;
        int frame;
    };
    // The rim has four frames that repeat, picked by the thousandths modulo 4: 0.003 shows frame
    // 3, 0.004 is back at frame 0, and 500 and 1000 divide evenly, so 0.5 and 1.0 show frame 0 as
    // well.
    const Row rows[] = {{0.001f, 1}, {0.002f, 2}, {0.003f, 3}, {0.004f, 0}, {0.0f, 0}, {0.5f, 0}, {1.0f, 0}};

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        setAllKnobs (processor, row.value);
        const auto shot = renderEditorSnapshot (processor.editorContext());

        for (int k = 0; k < 5; ++k)
        {
            // All four frames are tried, so exactly one may match; two frames that looked alike
            // would fail.
            for (int frame = 0; frame < 4; ++frame)
            {
                if (frame == row.frame)
                {
                    EXPECT_EQ (knobMismatches (shot, k, frame), 0) << "knob " << k;
                }
                else
                {
                    EXPECT_GT (knobMismatches (shot, k, frame), 0) << "knob " << k << " frame " << frame;
                }
            }
        }
    }
}

TEST_F (EditorPixels, ReadoutsEndAtTheRightOfTheirFieldWithAHalfCellPoint)
{
    struct Row
    {
        VantorelFloatParameter& param;
        float value;
        int fieldX;
        const char* text;
        // Left edge of each glyph within the field. A digit or minus sign advances by 16 pixels
        // and the point by 8, so "-20.0" starts at 0, 16, 32, 48 and 56. Shorter texts drop the
        // leading offsets and keep the last ones.
        std::vector<int> glyphOffsets;
    };
    // An input of 0.499 lies just below the middle and still shows its minus sign, as "-0.0".
    const Row rows[] = {
        {processor.inputParam, 0.0f, 20, "-20.0", {0, 16, 32, 48, 56}},    {processor.inputParam, 0.499f, 20, "-0.0", {16, 32, 48, 56}},
        {processor.shapeParam, 0.64f, 118, "64.0", {16, 32, 48, 56}},      {processor.attackParam, 0.0f, 216, "0.1", {32, 48, 56}},
        {processor.releaseParam, 1.0f, 314, "315.0", {0, 16, 32, 48, 56}}, {processor.outputParam, 1.0f, 412, "20.0", {16, 32, 48, 56}},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        writeParameter (row.param, row.value);
        const auto shot = renderEditorSnapshot (processor.editorContext());

        const std::string text = row.text;
        // Must hold before the loop, which uses one index for both the text and the offsets.
        ASSERT_EQ (text.size(), row.glyphOffsets.size());
        for (size_t j = 0; j < text.size(); ++j)
            EXPECT_EQ (glyphMismatches (shot, row.fieldX + row.glyphOffsets[j], text[j]), 0) << "glyph " << j;

        // Nothing is drawn in the empty cells in front of a short text.
        EXPECT_EQ (changedFromPanel (shot, {row.fieldX, displayTop, row.glyphOffsets.front(), 22}), 0);
    }
}

TEST_F (EditorPixels, PowerSwitchShowsTheEnableStateFromHalfUp)
{
    struct Row
    {
        float enable;
        int frame; // 1: orange, on
    };
    // 0.5 already counts as on and 0.499 as off, which fixes the threshold from both sides.
    for (const auto row : {Row{1.0f, 1}, Row{0.0f, 0}, Row{0.5f, 1}, Row{0.499f, 0}})
    {
        SCOPED_TRACE (row.enable);
        setRaw (processor.enableParam, row.enable);
        const auto shot = renderEditorSnapshot (processor.editorContext());
        EXPECT_EQ (powerMismatches (shot, row.frame), 0);
        EXPECT_GT (powerMismatches (shot, 1 - row.frame), 0);
    }
}

TEST_F (EditorPixels, NothingButTheControlsReadoutsPowerAndLogoCoversThePanel)
{
    const auto shot = renderEditorSnapshot (processor.editorContext());

    const auto logo = logoPicture();
    EXPECT_EQ (countMismatches (shot, 212, 11, logo, logo.getBounds(), background), 0);

    // The badge is left out on purpose of this list: it is hidden at the start, and its area
    // reaches beyond the logo's, so drawing it there would be counted.
    std::vector<juce::Rectangle<int>> covered{{13, 11, 44, 44}, {212, 11, 289, 50}, {214, 89, 86, 32}};
    for (int i = 0; i < 10; ++i)
        covered.push_back ({pinLeft (i), pinTop, 28, 320});
    for (int k = 0; k < 5; ++k)
    {
        covered.push_back ({knobLeft (k), knobTop, 74, 74});
        covered.push_back ({20 + 98 * k, displayTop, 80, 22});
    }

    int changed = 0;
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 512; ++x)
            if (std::none_of (covered.begin(), covered.end(), [x, y] (const auto& r) { return r.contains (x, y); }))
                changed += rawPixel (shot, x, y).getNativeARGB() != rawPixel (background, x, y).getNativeARGB() ? 1 : 0;
    EXPECT_EQ (changed, 0);
}

namespace
{
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    // Pictures of different size count as wholly different, which also keeps the loop from reading
    // outside b.
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += rawPixel (a, x, y).getNativeARGB() != rawPixel (b, x, y).getNativeARGB() ? 1 : 0;
    return differing;
}
} // namespace

// A host may switch the C library to a comma locale. The digit strip has no comma, so a
// locale-bound "5,2" would be drawn as "502": the readouts must not change at all.
TEST (EditorReadouts, DrawTheSameUnderACommaLocale)
{
    OfflineProcessor processor;
    const auto reference = renderEditorSnapshot (processor.editorContext());

    OfflineProcessor other;
    // Changes a single readout and its knob, to show that the comparison notices a difference at
    // all.
    writeParameter (other.outputParam, 0.5f);
    ASSERT_GT (differingPixels (renderEditorSnapshot (other.editorContext()), reference), 0)
        << "the snapshot must show the readouts, or the comparison below proves nothing";

    // A null locale only queries the current name. It is copied into a string because later
    // setlocale calls may overwrite the returned storage.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"})
    {
        SCOPED_TRACE (name);
        // A failed setlocale leaves the locale as it was, so stopping here leaves nothing to
        // restore.
        ASSERT_NE (std::setlocale (LC_ALL, name), nullptr) << "locale not installed (Debian: locales-all)";
        std::array<char, 16> probe{};
        std::snprintf (probe.data(), probe.size(), "%.1f", 5.2);
        EXPECT_STREQ (probe.data(), "5,2") << "the C library must really write a comma here";

        const auto drawn = renderEditorSnapshot (processor.editorContext());
        // Restored as soon as the picture is drawn and before it is compared, so a mismatch cannot
        // leave the comma locale behind for later tests.
        std::setlocale (LC_ALL, previous.c_str());
        EXPECT_EQ (differingPixels (drawn, reference), 0);
    }
}
