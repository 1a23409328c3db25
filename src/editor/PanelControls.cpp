/*
 * Turns a key press into a slider change: keyPressed offers Escape to the editor first, then asks
 * the stateless valueForKey for a target, limits it to the range and sets it.
 */
#include "editor/PanelControls.h"

PanelSlider::PanelSlider (juce::Slider::SliderStyle style, double reset)
    : FocusAware<juce::Slider> (style, juce::Slider::NoTextBox), resetValue (reset)
{
    setWantsKeyboardFocus (true);
    // The keys belong to the host until the user tabs into the panel.
    setMouseClickGrabsKeyboardFocus (false);
}

std::optional<double> PanelSlider::valueForKey (const juce::KeyPress& key, double current, double reset)
{
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return std::nullopt;

    const double step = mods.isShiftDown() ? 0.001 : 0.01;
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return current + step;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return current - step;
    // Shift only refines the arrows, so Shift+Home, for one, is left to others.
    if (mods.isShiftDown())
        return std::nullopt;
    if (code == juce::KeyPress::pageUpKey)
        return current + 0.1;
    if (code == juce::KeyPress::pageDownKey)
        return current - 0.1;
    if (code == juce::KeyPress::homeKey)
        return 0.0;
    if (code == juce::KeyPress::endKey)
        return 1.0;
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        return reset;
    return std::nullopt;
}

bool PanelSlider::keyPressed (const juce::KeyPress& key)
{
    if (leftOnEscape (key))
        return true;
    // Reported before the checks below, so even a key this slider declines counts as use.
    noteKeyUse();
    if (!isEnabled())
        return false;

    const auto wanted = valueForKey (key, getValue(), resetValue);
    if (!wanted.has_value())
        return false;

    // valueForKey does not limit its steps: from 0.995 an arrow asks for 1.005, which becomes 1.0
    // here.
    const auto target = juce::jlimit (getMinimum(), getMaximum(), *wanted);
    if (target != getValue())
    {
        // Sending synchronously makes listeners hear the value before this scope ends the drag.
        const ScopedDragNotification gesture (*this);
        setValue (target, juce::sendNotificationSync);
    }
    // At an end of the range nothing changes, yet the key is still consumed.
    return true;
}
