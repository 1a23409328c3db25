#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** A control of the panel that tells the editor when it gains or loses the keyboard focus, when
    a key reaches it and when Escape asks to leave, so the editor can ring the focused control
    while the keyboard is in use and give the keys back to the host. A click never focuses it. */
template <class Base>
class FocusAware : public Base
{
public:
    using Base::Base;

    std::function<void (bool gained, juce::Component::FocusChangeType)> onFocusChange;
    std::function<void()> onKeyUse;
    std::function<void()> onEscape;

    void focusGained (juce::Component::FocusChangeType cause) override
    {
        Base::focusGained (cause);
        if (onFocusChange)
            onFocusChange (true, cause);
    }

    void focusLost (juce::Component::FocusChangeType cause) override
    {
        Base::focusLost (cause);
        if (onFocusChange)
            onFocusChange (false, cause);
    }

protected:
    void noteKeyUse()
    {
        if (onKeyUse)
            onKeyUse();
    }

    /** Escape alone leaves the panel: true when it was that key and the editor was told. */
    bool leftOnEscape (const juce::KeyPress& key)
    {
        if (!key.isKeyCode (juce::KeyPress::escapeKey) || key.getModifiers().isAnyModifierKeyDown() || !onEscape)
            return false;
        onEscape();
        return true;
    }
};

/** A knob or pin that the keyboard drives: arrows step by a hundredth of the range (a thousandth
    with Shift), Page Up and Page Down by a tenth, Home and End go to the ends and Delete or
    Backspace to the control's reset value, once Tab has given it the keyboard. Each key's change reaches the listeners inside a drag
    start and end, as a mouse change does, so the host records it as a gesture. */
class PanelSlider : public FocusAware<juce::Slider>
{
public:
    PanelSlider (juce::Slider::SliderStyle style, double resetValue);

    bool keyPressed (const juce::KeyPress&) override;

    /** The value `key` asks for from `current`, or nothing for a key the panel leaves to others. */
    static std::optional<double> valueForKey (const juce::KeyPress& key, double current, double resetValue);

private:
    double resetValue;
};

/** A button that Space and Return press, as the platforms' own buttons are pressed. */
template <class Base>
class PanelButton : public FocusAware<Base>
{
public:
    using FocusAware<Base>::FocusAware;

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (this->leftOnEscape (key))
            return true;
        this->noteKeyUse();
        if (key.getModifiers().isAnyModifierKeyDown() || !this->isEnabled())
            return false;
        if (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey))
        {
            this->triggerClick();
            return true;
        }
        return false;
    }
};
