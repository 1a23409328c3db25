#pragma once

#include "plugin/PinLights.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Common base of the editor's looks; everything it does not override stays LookAndFeel_V3. */
class CustomLookAndFeel : public juce::LookAndFeel_V3
{
};

/** The RESET picture: orange only while the mouse button is held down on it. */
class CustomLookAndFeel_ResetBtn : public CustomLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
};

/** The red update badge with an exclamation mark, the same in every button state. */
class CustomLookAndFeel_NoticationBtn : public CustomLookAndFeel
{
public:
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH, const juce::Colour& overlayColour,
                          float imageOpacity, juce::ImageButton&) override;
};

/** A pin thumb with no track, lit while the engine reports its band active. */
class CustomLookAndFeel_Slider : public CustomLookAndFeel
{
public:
    CustomLookAndFeel_Slider (const PinLights& lights, int pinIndex);

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    /** Whether the thumb shows a state other than the pin's now: it needs drawing again. A paint
        whose clip did not hold the whole thumb leaves part of the old one, so the thumb stays stale. */
    bool isStale() const noexcept { return drawnLit != (lights->isLit (pinIndex) ? 1 : 0); }

    /** Where the thumb was last drawn, in the slider's coordinates. */
    juce::Rectangle<int> thumbArea() const noexcept { return drawnThumb; }

private:
    const PinLights* lights;
    int pinIndex;
    int drawnLit = -1; // the frame last drawn; none yet
    juce::Rectangle<int> drawnThumb;
};

/** Draws nothing: the power picture composed into the background shows the switch. */
class CustomLookAndFeel_EnableBtn : public CustomLookAndFeel
{
public:
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** Nothing either, also no focus frame: the editor rings a control the keyboard focused. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

/** The window's resize corner: grip lines only while the mouse is over it, so the panel at rest
    shows its picture alone. */
class CustomLookAndFeel_Corner : public juce::LookAndFeel_V4
{
public:
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
};

/** A knob whose notched rim steps through four frames, one step per 1/1080 of the range. */
class CustomLookAndFeel_RotarySlider : public CustomLookAndFeel
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
};
