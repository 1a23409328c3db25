/*
 * Finds the panel inside a larger picture and judges whether it matches the expected one. `locate`
 * supplies the origin that `compare` needs; `compare` then sorts each differing pixel into a pin
 * column or the area outside, and `matches` applies the limits to these totals. All layout
 * constants are for scale 1 and are scaled by the width of the expected picture.
 */
#include "support/PanelMatch.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace panelmatch
{
namespace
{
    // The editor's layout: ten pin sliders from x = 72 every 38 pixels, 28 wide, 320 tall from y = 135.
    constexpr int pinLeft = 72, pinStep = 38, pinWidth = 28, pinTop = 135, pinHeight = 320;
    // Rows the thumb's light may differ by without the thumb having moved.
    constexpr int lightSlack = 2;
    // Pixels outside the pins allowed to differ: a stray pixel of rounding, never a knob or a digit.
    constexpr int outsideAllowance = 64;

    bool differs (juce::Colour a, juce::Colour b, int tolerance)
    {
        // A difference equal to the tolerance still agrees: at 48, channel values 100 and 148
        // pass, 100 and 149 do not.
        return std::abs (a.getRed() - b.getRed()) > tolerance || std::abs (a.getGreen() - b.getGreen()) > tolerance ||
               std::abs (a.getBlue() - b.getBlue()) > tolerance;
    }

    int pinAt (int x, int y, double scale)
    {
        // At scale 1 and within the pins' rows, x = 110 lies in pin 1 (72 + 38), while x = 105
        // lies in the gap after pin 0 and gives -1.
        for (int i = 0; i < numPins; ++i)
            if (pinColumn (i, scale).contains (x, y))
                return i;
        return -1;
    }

    int scaled (int length, double scale) { return (int) std::lround (length * scale); }
} // namespace

juce::Rectangle<int> pinColumn (int i, double scale)
{
    // Widened by a pixel each side at a scale, where the thumb's edge is smoothed into its neighbours.
    const juce::Rectangle<int> column{pinLeft + pinStep * i, pinTop, pinWidth, pinHeight};
    if (scale == 1.0)
        return column;
    // At 1.5, pin 0 covers x 108 to 150 and y 202.5 to 682.5; rounded outwards and widened it
    // starts at (107, 201) and measures 44 x 483.
    return column.toDouble().transformedBy (juce::AffineTransform::scale ((float) scale)).getSmallestIntegerContainer().expanded (1);
}

bool Difference::matches() const
{
    // The allowance is an area, so it grows with the square of the scale: 64 pixels at 1, 144 at
    // 1.5.
    if (outsidePins > scaled (outsideAllowance, scale * scale))
        return false;
    for (auto span : pinSpans)
        if (span > scaled (thumbHeight, scale) + lightSlack)
            return false;
    return true;
}

std::string Difference::describe() const
{
    std::string text = std::to_string (outsidePins) + " pixels differ outside the pins; rows differing per pin:";
    for (auto span : pinSpans)
        text += " " + std::to_string (span);
    return text;
}

Difference compare (const juce::Image& live, juce::Point<int> origin, const juce::Image& expected, int tolerance)
{
    Difference result;
    const int width = expected.getWidth(), height = expected.getHeight();
    result.scale = width / (double) panelWidth;
    // The scale comes from the width alone, so the height must confirm it within a pixel: 768 wide
    // needs about 960 tall. This also catches a live picture too small for the panel, for which
    // `locate` returns (0, 0).
    if (!live.isValid() || !expected.isValid() || origin.x < 0 || origin.y < 0 || live.getWidth() < origin.x + width ||
        live.getHeight() < origin.y + height || width < panelWidth || std::abs (height - scaled (panelHeight, result.scale)) > 1)
    {
        // More than any allowance, so `matches` fails although no pixel was compared.
        result.outsidePins = std::numeric_limits<int>::max();
        return result;
    }

    std::array<int, numPins> firstRow, lastRow;
    firstRow.fill (-1);
    lastRow.fill (-1);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            if (!differs (live.getPixelAt (origin.x + x, origin.y + y), expected.getPixelAt (x, y), tolerance))
                continue;
            const int pin = pinAt (x, y, result.scale);
            if (pin < 0)
            {
                ++result.outsidePins;
                continue;
            }
            if (firstRow[(size_t) pin] < 0)
                firstRow[(size_t) pin] = y;
            lastRow[(size_t) pin] = y;
        }
    }
    for (int i = 0; i < numPins; ++i)
        result.pinSpans[(size_t) i] = firstRow[(size_t) i] < 0 ? 0 : lastRow[(size_t) i] - firstRow[(size_t) i] + 1;
    return result;
}

juce::Point<int> locate (const juce::Image& live, const juce::Image& expected)
{
    // A coarse grid of sample points ranks the candidates; the panel has detail everywhere.
    juce::Point<int> best;
    long bestScore = std::numeric_limits<long>::max();
    const int width = expected.getWidth(), height = expected.getHeight();
    for (int oy = 0; oy + height <= live.getHeight(); ++oy)
    {
        for (int ox = 0; ox + width <= live.getWidth(); ++ox)
        {
            long score = 0;
            // Stops once the score reaches the best so far, as it can only grow. A full pass at
            // scale 1 takes 40 x 32 samples.
            for (int y = 3; y < height && score < bestScore; y += 16)
            {
                for (int x = 5; x < width; x += 16)
                {
                    const auto a = live.getPixelAt (ox + x, oy + y), b = expected.getPixelAt (x, y);
                    score +=
                        std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
                }
            }
            // Strictly less, so among equal scores the topmost, then leftmost, place wins.
            if (score < bestScore)
            {
                bestScore = score;
                best = {ox, oy};
            }
        }
    }
    return best;
}
} // namespace panelmatch
