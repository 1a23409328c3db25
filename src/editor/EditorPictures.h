#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The eight embedded pictures of the editor. */
enum class EditorPicture
{
    background,
    digits,
    knob,
    logo,
    pin,
    point,
    power,
    reset
};

/** The scale from logical to physical pixels of a graphics context: 1 for a plain window, the
    host's or the desktop's scale for a scaled one. */
float physicalScaleOf (const juce::Graphics& g);

/** Physical pixels per logical pixel of the picture set that suits `physicalScale`: 2 above 1,
    else 1 (also for values that are no usable scale). */
int pictureResolutionFor (float physicalScale) noexcept;

/** Low resampling quality where every picture pixel lands on one screen pixel (an exact copy),
    medium where it would drop pixels (2x pictures at 1.5, say). */
void useResamplingFor (juce::Graphics& g, int pictureResolution);

/** One embedded picture in the resolution that suits a drawing scale. Sizes and rectangles are
    logical pixels, the same at every resolution. The pictures come from the image cache, so a
    2x picture is decoded when it is first asked for and not before. */
class ScaledPicture
{
public:
    ScaledPicture (EditorPicture, int resolution);
    /** The picture for the physical scale of `g`. */
    ScaledPicture (EditorPicture, const juce::Graphics& g);

    int getWidth() const noexcept { return image.getWidth() / resolution; }
    int getHeight() const noexcept { return image.getHeight() / resolution; }
    int getResolution() const noexcept { return resolution; }
    const juce::Image& getImage() const noexcept { return image; }

    /** Draws the `source` part of the picture into `dest` of `g`; pixel for pixel where the
        context's scale equals the picture's resolution, smoothed where it does not. */
    void draw (juce::Graphics& g, juce::Rectangle<int> dest, juce::Rectangle<int> source) const;

    /** Draws frame `frame` of a picture whose frames of `frameHeight` are stacked vertically,
        at its natural size with its top-left corner at (x, y). */
    void drawFrame (juce::Graphics& g, int frame, int frameHeight, int x, int y) const;

private:
    juce::Image image;
    int resolution;
};
