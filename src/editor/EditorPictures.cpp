/*
 * Picks one of two embedded PNGs for each editor picture and draws parts of it in logical pixels.
 * The context's physical scale chooses the resolution, the constructor fetches that PNG through
 * the image cache, and draw() converts the source area to picture pixels. Just before drawing, the
 * same scale decides the resampling quality. The table is indexed by the EditorPicture value, so
 * both must keep the same order.
 */
#include "editor/EditorPictures.h"

#include <BinaryData.h>

#include <array>
#include <cmath>

namespace
{
// Points into the program's own embedded data, which is neither copied nor freed here.
struct EmbeddedPng
{
    const char* data;
    int size;
};

// Per picture, in the order of EditorPicture: the 1x and the 2x PNG.
const std::array<std::array<EmbeddedPng, 2>, 8> embedded{{
    {{{BinaryData::background_png, BinaryData::background_pngSize}, {BinaryData::background2x_png, BinaryData::background2x_pngSize}}},
    {{{BinaryData::digits_png, BinaryData::digits_pngSize}, {BinaryData::digits2x_png, BinaryData::digits2x_pngSize}}},
    {{{BinaryData::knob_png, BinaryData::knob_pngSize}, {BinaryData::knob2x_png, BinaryData::knob2x_pngSize}}},
    {{{BinaryData::logo_png, BinaryData::logo_pngSize}, {BinaryData::logo2x_png, BinaryData::logo2x_pngSize}}},
    {{{BinaryData::pin_png, BinaryData::pin_pngSize}, {BinaryData::pin2x_png, BinaryData::pin2x_pngSize}}},
    {{{BinaryData::point_png, BinaryData::point_pngSize}, {BinaryData::point2x_png, BinaryData::point2x_pngSize}}},
    {{{BinaryData::power_png, BinaryData::power_pngSize}, {BinaryData::power2x_png, BinaryData::power2x_pngSize}}},
    {{{BinaryData::reset_png, BinaryData::reset_pngSize}, {BinaryData::reset2x_png, BinaryData::reset2x_pngSize}}},
}};

// A context scale this close to 1 is 1: rounding in the transform must not pick the 2x set.
constexpr float scaleTolerance = 1.0e-3f;
} // namespace

float physicalScaleOf (const juce::Graphics& g) { return g.getInternalContext().getPhysicalPixelScaleFactor(); }

// A scale of 1.0005 still gives 1, while 1.25 gives 2 and is drawn reduced. NaN fails the
// comparison and gives 1.
int pictureResolutionFor (float physicalScale) noexcept { return physicalScale > 1.0f + scaleTolerance ? 2 : 1; }

// The resolution is forced to 1 or 2 because it serves both as a table index and as the divisor in
// getWidth() and getHeight().
ScaledPicture::ScaledPicture (EditorPicture which, int wantedResolution) : resolution (wantedResolution >= 2 ? 2 : 1)
{
    const auto& png = embedded.at ((size_t) which)[(size_t) resolution - 1];
    // The cache knows the picture by its data address, so building a ScaledPicture in each paint
    // does not decode the PNG again while it stays cached.
    image = juce::ImageCache::getFromMemory (png.data, png.size);
}

ScaledPicture::ScaledPicture (EditorPicture which, const juce::Graphics& g)
    : ScaledPicture (which, pictureResolutionFor (physicalScaleOf (g)))
{
}

void useResamplingFor (juce::Graphics& g, int pictureResolution)
{
    // A 2x picture at scale 2 is copied pixel for pixel. At 1.5 the difference is 0.5, so it is
    // smoothed.
    const bool pixelForPixel = std::abs (physicalScaleOf (g) - (float) pictureResolution) <= scaleTolerance;
    g.setImageResamplingQuality (pixelForPixel ? juce::Graphics::lowResamplingQuality : juce::Graphics::mediumResamplingQuality);
}

void ScaledPicture::draw (juce::Graphics& g, juce::Rectangle<int> dest, juce::Rectangle<int> source) const
{
    useResamplingFor (g, resolution);

    // Only the source is multiplied: the context's transform already scales dest. A source row of
    // 40 is row 80 in a 2x picture.
    const auto from = source * resolution;
    g.drawImage (image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), from.getX(), from.getY(), from.getWidth(),
                 from.getHeight());
}

void ScaledPicture::drawFrame (juce::Graphics& g, int frame, int frameHeight, int x, int y) const
{
    const auto width = getWidth();
    draw (g, {x, y, width, frameHeight}, {0, frame * frameHeight, width, frameHeight});
}
