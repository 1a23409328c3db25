/*
 * Paints the editor's controls, partly from embedded picture sheets and partly as vector shapes.
 * Sheets hold their frames stacked vertically, and a control's state selects the frame: pressed
 * for RESET, lit for a pin, the position for a knob. ScaledPicture chooses the resolution from the
 * context and sets the final resampling quality when it draws. The pin look also remembers what it
 * last painted, so that isStale() and thumbArea() can tell whether and where to repaint.
 */
#include "editor/LookAndFeels.h"

#include "editor/EditorPictures.h"

#include <cmath>

// The sheet holds two frames of equal height, released above pressed. The frame is drawn at its
// natural size, whatever the button's own size.
void CustomLookAndFeel_ResetBtn::drawButtonBackground (juce::Graphics& g, juce::Button&, const juce::Colour&, bool,
                                                       bool shouldDrawButtonAsDown)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const ScaledPicture image (EditorPicture::reset, g);
    image.drawFrame (g, shouldDrawButtonAsDown ? 1 : 0, image.getHeight() / 2, 0, 0);
}

// Ignores the button's image and its placement. The badge is drawn at fixed coordinates, so the
// button needs at least 24 x 24 logical pixels to show it whole.
void CustomLookAndFeel_NoticationBtn::drawImageButton (juce::Graphics& g, juce::Image*, int, int, int, int, const juce::Colour&, float,
                                                       juce::ImageButton&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // A circle of diameter 24 as four cubic segments.
    juce::Path disc;
    disc.startNewSubPath (12.0f, 0.0f);
    // Each control point lies 6.6 from its end point, 0.55 of the radius 12, which is close to the
    // usual factor for a quarter circle.
    disc.cubicTo (18.6f, 0.0f, 24.0f, 5.4f, 24.0f, 12.0f);
    disc.cubicTo (24.0f, 18.6f, 18.6f, 24.0f, 12.0f, 24.0f);
    disc.cubicTo (5.4f, 24.0f, 0.0f, 18.6f, 0.0f, 12.0f);
    disc.cubicTo (0.0f, 5.4f, 5.4f, 0.0f, 12.0f, 0.0f);
    disc.closeSubPath();
    disc.setUsingNonZeroWinding (true);
    g.setColour (juce::Colours::red);
    g.fillPath (disc);

    juce::Path mark;
    // The bar covers y 4 to 14 and the dot y 17 to 21. Both are 4 wide from x 10, which centres
    // them on the disc's middle at 12.
    mark.addRectangle (10.0f, 4.0f, 4.0f, 10.0f);
    mark.addRectangle (10.0f, 17.0f, 4.0f, 4.0f);
    g.setColour (juce::Colours::white);
    g.fillPath (mark);
}

// Keeps only the address of the lights, so they must outlive this look.
CustomLookAndFeel_Slider::CustomLookAndFeel_Slider (const PinLights& pinLights, int index) : lights (&pinLights), pinIndex (index) {}

void CustomLookAndFeel_Slider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                 juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void CustomLookAndFeel_Slider::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                      float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                      juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // Other styles get the framework's thumb and leave the remembered frame and area untouched.
    if (style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The sheet holds the unlit thumb above the lit one. The thumb's travel is stretched to the
    // height left beside one frame: with height 210, frame height 10 and maxSliderPos 160, a
    // sliderPos of 80 puts the top at 100.
    const ScaledPicture image (EditorPicture::pin, g);
    const int frameHeight = image.getHeight() / 2;

    // maxSliderPos is where value 0 sits, so the thumb spans the same travel as the printed grid.
    const auto top = (int) ((float) (height - frameHeight) / maxSliderPos * sliderPos);
    // The light is read once, so the frame painted and the one remembered agree. If it changes
    // during the paint, isStale() reports that afterwards.
    const int frame = lights->isLit (pinIndex) ? 1 : 0;
    const juce::Rectangle<int> thumb{0, top, image.getWidth(), frameHeight};
    image.drawFrame (g, frame, frameHeight, 0, top);
    drawnThumb = thumb;
    // A thumb partly outside the repainted area keeps its old picture there: only a whole one counts.
    if (g.getClipBounds().contains (thumb))
        drawnLit = frame;
}

void CustomLookAndFeel_EnableBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float, bool, bool, bool, bool)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
}

// Not calling the base class also leaves out the button's text.
void CustomLookAndFeel_EnableBtn::drawToggleButton (juce::Graphics& g, juce::ToggleButton&, bool, bool)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
}

void CustomLookAndFeel_Corner::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    if (!isMouseOver && !isMouseDragging)
        return;
    // Three diagonal grips in the readouts' orange.
    g.setColour (juce::Colour (0xffff8a1c).withAlpha (isMouseDragging ? 1.0f : 0.7f));
    // The shorter side sets the spacing, which keeps the grips at 45 degrees in a corner that is
    // not square. At 20 x 20 they start 6, 12 and 18 pixels left of the corner.
    const auto size = (float) juce::jmin (w, h);
    for (float i = 0.3f; i < 1.0f; i += 0.3f)
        g.drawLine ((float) w - size * i, (float) h, (float) w, (float) h - size * i, 1.5f);
}

void CustomLookAndFeel_RotarySlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPosProportional,
                                                       float, float, juce::Slider&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // Position 0.5 gives step 540 and frame 0, and 0.501 gives step 541 and frame 1. Both ends of
    // the range show frame 0, as 1080 is a multiple of 4.
    const auto n = (long long) ((double) sliderPosProportional * 1080.0);
    const auto frame = (int) (n % 4);
    const ScaledPicture image (EditorPicture::knob, g);
    // The slider's height is also the distance between frames, so it must equal one frame's
    // logical height, or the picture would show parts of two.
    image.draw (g, {0, 0, width, height}, {0, frame * height, width, height});
}
