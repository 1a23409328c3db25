// The composed background with its readouts, and the bookkeeping that repaints only what changed.
#include "editor/PluginEditor.h"

#include "editor/EditorPictures.h"
#include "editor/PanelLayout.h"

#include <BinaryData.h>

#include <charconv>

using namespace PanelLayout;

void VantorelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // A window the host made a little off the panel's aspect shows black beside the panel.
    if (panelToWindow (getLocalBounds().withSize (windowWidth, windowHeight)) != getLocalBounds())
        g.fillAll (juce::Colours::black);
    if (const auto transform = panelTransform(); !transform.isIdentity())
        g.addTransform (transform);

    // A new zoom, host scale or a move to a screen of another scale: recompose once at the
    // resolution this context shows, so that the panel and readouts stay sharp.
    const int resolution = pictureResolutionFor (physicalScaleOf (g));
    if (backgroundImage.getWidth() != windowWidth * resolution)
    {
        backgroundImage = juce::Image (juce::Image::ARGB, windowWidth * resolution, windowHeight * resolution, true);
        drawBG();
    }

    useResamplingFor (g, resolution);
    g.drawImage (backgroundImage, 0, 0, windowWidth, windowHeight, 0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());
}

void VantorelAudioProcessorEditor::drawBG()
{
    // Drawn in window coordinates; the picture has as many pixels per window pixel as the screen
    // that last painted it.
    juce::Graphics g (backgroundImage);
    g.addTransform (juce::AffineTransform::scale ((float) (backgroundImage.getWidth() / windowWidth)));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const ScaledPicture panel (EditorPicture::background, g);
    panel.draw (g, {0, 0, windowWidth, windowHeight}, {0, 0, panel.getWidth(), panel.getHeight()});

    for (int k = 0; k < numKnobs; ++k)
        setNumberDisplay (g, displayLeft (k), displayTop, true, displayCells, displayValues[(size_t) k]);

    composedValues = displayValues;
    composedSwitch = enableButton->getToggleState();

    const ScaledPicture power (EditorPicture::power, g);
    const int powerFrame = composedSwitch ? 1 : 0;
    power.drawFrame (g, powerFrame, power.getHeight() / 2, 13, 11);

    const ScaledPicture logo (EditorPicture::logo, g);
    logo.draw (g, {212, 11, logo.getWidth(), logo.getHeight()}, {0, 0, logo.getWidth(), logo.getHeight()});
}

void VantorelAudioProcessorEditor::setNumberDisplay (juce::Graphics& g, int x, int y, bool rightAligned, int fieldCells, double value)
{
    const ScaledPicture digits (EditorPicture::digits, g);
    const ScaledPicture point (EditorPicture::point, g);
    const int cellWidth = digits.getWidth();
    const int glyphHeight = digits.getHeight() / 11;

    // One decimal with a point whatever the C locale: a host may have set a comma locale, and
    // the digit strip has no comma.
    std::array<char, 64> text{};
    const auto written = std::to_chars (text.data(), text.data() + text.size() - 1, value, std::chars_format::fixed, 1);
    const auto formatted = written.ec == std::errc() ? (int) (written.ptr - text.data()) : 0;
    const int n = std::min (formatted, juce::jlimit (0, 15, fieldCells));
    text[(size_t) n] = 0;
    if (n == 0)
        return;

    int pen = rightAligned ? x + (fieldCells - n) * cellWidth : x;
    for (int j = 0; j < n; ++j)
    {
        const char ch = text[(size_t) j];
        if (j > 0)
            pen += text[(size_t) j - 1] == '.' ? point.getWidth() : cellWidth;

        if (ch == '.')
        {
            point.draw (g, {pen, y, point.getWidth(), point.getHeight()}, {0, 0, point.getWidth(), point.getHeight()});
            continue;
        }

        const int cell = (ch >= '0' && ch <= '9') ? ch - '0' : (ch == '-' ? 10 : 0);
        digits.draw (g, {pen, y, cellWidth, glyphHeight}, {0, cell * glyphHeight, cellWidth, glyphHeight});
    }
}

void VantorelAudioProcessorEditor::handleAsyncUpdate()
{
    const auto shownValues = composedValues;
    const bool shownSwitch = composedSwitch;
    drawBG();

    // Only the readouts and the switch change between two compositions.
    for (int k = 0; k < numKnobs; ++k)
        if (composedValues[(size_t) k] != shownValues[(size_t) k])
            repaint (panelToWindow (readoutArea (k)));
    if (composedSwitch != shownSwitch)
        repaint (panelToWindow (switchArea()));
}

juce::Rectangle<int> VantorelAudioProcessorEditor::readoutArea (int k) const noexcept
{
    const auto digits = picture (BinaryData::digits_png, BinaryData::digits_pngSize);
    const auto point = picture (BinaryData::point_png, BinaryData::point_pngSize);
    return {displayLeft (k), displayTop, displayCells * digits.getWidth(), std::max (digits.getHeight() / 11, point.getHeight())};
}

juce::Rectangle<int> VantorelAudioProcessorEditor::switchArea() const noexcept
{
    const auto power = picture (BinaryData::power_png, BinaryData::power_pngSize);
    return {13, 11, power.getWidth(), power.getHeight() / 2};
}

bool VantorelAudioProcessorEditor::isPictureBehind() const noexcept
{
    if (displayValues != composedValues || enableButton->getToggleState() != composedSwitch ||
        noticeButton.isVisible() != updateAvailable.load())
        return true;
    for (const auto& look : pinLooks)
        if (look->isStale())
            return true;
    return false;
}

void VantorelAudioProcessorEditor::refreshPicture()
{
    noticeButton.setVisible (updateAvailable.load());

    // A thumb whose light flipped since it was drawn; moved controls repaint themselves.
    for (int i = 0; i < numPins; ++i)
    {
        const auto& look = *pinLooks[(size_t) i];
        if (look.isStale())
        {
            if (look.thumbArea().isEmpty())
                pinSliders[(size_t) i]->repaint();
            else
                pinSliders[(size_t) i]->repaint (look.thumbArea());
        }
    }

    // At most one rebuild queued, however slow the message thread is, and none while the picture
    // already shows these values.
    const bool changed = displayValues != composedValues || enableButton->getToggleState() != composedSwitch;
    if (changed && !isUpdatePending())
        triggerAsyncUpdate();
}
