// The window's size: the user's zoom, the host's scale, the size menu and the remembered choice.
#include "editor/PluginEditor.h"

#include "editor/EditorZoom.h"

#include <cmath>

// The percentage doubles as the item's ID, so the menu's result is the chosen size itself. A
// window dragged to 110 % ticks no entry.
juce::PopupMenu VantorelAudioProcessorEditor::createSizeMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Window size");
    const auto current = juce::roundToInt (getZoom() * 100.0f);
    for (const auto percent : EditorZoom::menuPercents)
        menu.addItem (percent, juce::String (percent) + " %", true, percent == current);
    return menu;
}

void VantorelAudioProcessorEditor::showSizeMenu()
{
    // The menu answers after this method has returned, when the editor may be gone.
    const juce::Component::SafePointer<VantorelAudioProcessorEditor> self (this);
    createSizeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                    [self] (int percent)
                                    {
                                        // The result is 0 when the menu is dismissed without a
                                        // choice.
                                        if (self != nullptr && percent > 0)
                                            self->setZoom ((float) percent / 100.0f);
                                    });
}

// The zoom is not stored but read from the window's size. The smaller ratio wins so that the panel
// fits: with a designed size of 512 x 640, a window of 768 x 800 gives 1.5 and 1.25, hence 1.25.
float VantorelAudioProcessorEditor::getZoom() const noexcept
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return 1.0f;
    return std::min ((float) getWidth() / (float) windowWidth, (float) getHeight() / (float) windowHeight);
}

void VantorelAudioProcessorEditor::setZoom (float zoom)
{
    const auto checked = EditorZoom::sanitise (zoom);
    // The flag is set only while setSize runs, so a resize callback made from there can tell a
    // chosen zoom from another resize. It returns to its old value afterwards.
    const juce::ScopedValueSetter<bool> chosen (choosingZoom, true);
    setSize (juce::roundToInt ((float) windowWidth * checked), juce::roundToInt ((float) windowHeight * checked));
}

juce::Rectangle<int> VantorelAudioProcessorEditor::panelToWindow (juce::Rectangle<int> area) const
{
    const auto transform = panelTransform();
    // Rounds outwards, so a repaint of the result covers partly touched pixels: a left edge of 3
    // at 125 % lies at 3.75 and becomes 3.
    return transform.isIdentity() ? area : area.toFloat().transformedBy (transform).getSmallestIntegerContainer();
}

juce::AffineTransform VantorelAudioProcessorEditor::panelTransform() const noexcept
{
    // Exactly none at 100 %, so that the designed size draws the same pixels as ever.
    const auto zoom = getZoom();
    return zoom == 1.0f ? juce::AffineTransform() : juce::AffineTransform::scale (zoom);
}

// Without a settings file nothing is written, yet the choice still counts as dealt with.
void VantorelAudioProcessorEditor::saveZoomIfChosen()
{
    // Tried once per choice: a settings folder that refuses writes is no reason to keep trying.
    if (zoomSettings.has_value())
        EditorZoom::save (*zoomSettings, laidOutZoom);
    savedZoom = laidOutZoom;
    zoomChosen = false;
}

void VantorelAudioProcessorEditor::setScaleFactor (float newScale) { AudioProcessorEditor::setScaleFactor (hostScaleFor (newScale)); }

float VantorelAudioProcessorEditor::hostScaleFor (float requested) noexcept
{
    // This test must come before the limit, because NaN would pass through jlimit unchanged.
    if (!std::isfinite (requested) || requested <= 0.0f)
        return 1.0f;
    return juce::jlimit (minHostScale, maxHostScale, requested);
}
