#include "support/PanelMatch.h"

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
        return std::abs (a.getRed() - b.getRed()) > tolerance || std::abs (a.getGreen() - b.getGreen()) > tolerance ||
               std::abs (a.getBlue() - b.getBlue()) > tolerance;
    }

    int pinAt (int x, int y)
    {
        for (int i = 0; i < numPins; ++i)
            if (pinColumn (i).contains (x, y))
                return i;
        return -1;
    }
} // namespace

juce::Rectangle<int> pinColumn (int i) { return {pinLeft + pinStep * i, pinTop, pinWidth, pinHeight}; }

bool Difference::matches() const
{
    if (outsidePins > outsideAllowance)
        return false;
    for (auto span : pinSpans)
        if (span > thumbHeight + lightSlack)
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
    if (!live.isValid() || !expected.isValid() || origin.x < 0 || origin.y < 0 || live.getWidth() < origin.x + panelWidth ||
        live.getHeight() < origin.y + panelHeight || expected.getWidth() != panelWidth || expected.getHeight() != panelHeight)
    {
        result.outsidePins = std::numeric_limits<int>::max();
        return result;
    }

    std::array<int, numPins> firstRow, lastRow;
    firstRow.fill (-1);
    lastRow.fill (-1);
    for (int y = 0; y < panelHeight; ++y)
    {
        for (int x = 0; x < panelWidth; ++x)
        {
            if (!differs (live.getPixelAt (origin.x + x, origin.y + y), expected.getPixelAt (x, y), tolerance))
                continue;
            const int pin = pinAt (x, y);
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
    for (int oy = 0; oy + panelHeight <= live.getHeight(); ++oy)
    {
        for (int ox = 0; ox + panelWidth <= live.getWidth(); ++ox)
        {
            long score = 0;
            for (int y = 3; y < panelHeight && score < bestScore; y += 16)
            {
                for (int x = 5; x < panelWidth; x += 16)
                {
                    const auto a = live.getPixelAt (ox + x, oy + y), b = expected.getPixelAt (x, y);
                    score +=
                        std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
                }
            }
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
