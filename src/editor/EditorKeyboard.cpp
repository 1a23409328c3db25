// The keyboard, the focus ring and screen readers. The keys belong to the host: a control gets
// them only after Tab or Shift+Tab, or a double-click on the background, and a click, Escape or
// leaving the window gives them back.
#include "editor/PluginEditor.h"

#include "editor/ControlTexts.h"
#include "platform/HostKeys.h"

#include <utility>

void VantorelAudioProcessorEditor::prepareForKeyboardAndReaders()
{
    setTitle ("Vantorel");
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // Every press in the panel, on a control too, reaches this one listener once.
    addMouseListener (&panelClicks, true);
    juce::Desktop::getInstance().addFocusChangeListener (&windowFocus);
    // A plug-in's click leaves the keyboard with its host; the Standalone is its own host.
    if (context.processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        HostKeys::leaveWithHost (*this);

    int order = 1;
    const auto prepare = [this, &order] (auto& control, const juce::String& title)
    {
        control.setTitle (title);
        control.setWantsKeyboardFocus (true);
        control.setMouseClickGrabsKeyboardFocus (false);
        control.setExplicitFocusOrder (order++);
        control.onFocusChange = [this] (bool gained, juce::Component::FocusChangeType cause) { controlFocusChanged (gained, cause); };
        control.onKeyUse = [this] { setKeyboardInUse (true); };
        control.onEscape = [this] { handKeysBack(); };
    };

    for (int i = 0; i < numPins; ++i)
    {
        auto& pin = *pinSliders[(size_t) i];
        prepare (pin, ControlTexts::pinTitle (i));
        pin.textFromValueFunction = [this, i] (double v) { return ControlTexts::pinValueText (v, context.pinLights.isLit (i)); };
        pin.valueFromTextFunction = [&pin] (const juce::String& text) { return ControlTexts::pinValueFromText (text, pin.getValue()); };
    }

    const auto all = knobs();
    for (int k = 0; k < numKnobs; ++k)
    {
        auto& knob = *all[(size_t) k];
        prepare (knob, context.knobs[(size_t) k]->name);
        knob.textFromValueFunction = [k] (double v) { return ControlTexts::knobValueText (k, v); };
        knob.valueFromTextFunction = [k, &knob] (const juce::String& text)
        { return ControlTexts::knobValueFromText (k, text, knob.getValue()); };
    }

    if (enableButton != nullptr)
        prepare (*enableButton, context.enable.name);
    prepare (resetButton, "Reset pins");
    prepare (logoButton, "About Vantorel");
    prepare (noticeButton, "Update available");
}

std::unique_ptr<juce::AccessibilityHandler> VantorelAudioProcessorEditor::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

bool VantorelAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.isKeyCode (juce::KeyPress::tabKey) && !mods.isCtrlDown() && !mods.isAltDown() && !mods.isCommandDown())
    {
        // From a control, the framework moves the focus on in the controls' order.
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && focused != this && isParentOf (focused))
            return false;
        // Into the panel from the panel itself: the first control, or with Shift the last shown.
        juce::Component* target = pinSliders.front().get();
        if (mods.isShiftDown())
            target = noticeButton.isVisible() ? static_cast<juce::Component*> (&noticeButton) : static_cast<juce::Component*> (&logoButton);
        bringKeysTo (*target);
        return true;
    }

    // Neither the panel nor a control uses it: the host's transport, editing and shortcuts.
    return HostKeys::passOn (*this, key);
}

void VantorelAudioProcessorEditor::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    if (top == hostKeySource.getComponent())
        return;
    if (auto* source = hostKeySource.getComponent())
        source->removeKeyListener (&hostKeyRoute);
    hostKeySource = nullptr;
    if (top != this && context.processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        hostKeySource = top;
        top->addKeyListener (&hostKeyRoute);
    }
}

void VantorelAudioProcessorEditor::bringKeysTo (juce::Component& control)
{
    setKeyboardInUse (true);
    HostKeys::takeKeys (*this, [&control] { control.grabKeyboardFocus(); });
}

void VantorelAudioProcessorEditor::handKeysBack()
{
    setKeyboardInUse (false);
    // In a host's window the keyboard goes back to the host, not to the panel.
    if (HostKeys::keepsKeysWithHost (*this))
    {
        HostKeys::giveKeysBack (*this);
        return;
    }
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == this || !isShowing())
        return;
    // The panel keeps only Tab; a window the system has not focused is not taken focus for.
    const bool controlHasKeys = focused != nullptr && isParentOf (focused);
    const bool windowHasKeys = getPeer() != nullptr && getPeer()->isFocused();
    if (controlHasKeys || (windowHasKeys && (focused == nullptr || focused->isParentOf (this))))
        grabKeyboardFocus();
}

void VantorelAudioProcessorEditor::WindowFocus::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr && focused->isParentOf (&editor) && editor.isShowing())
        editor.grabKeyboardFocus();
}

void VantorelAudioProcessorEditor::controlFocusChanged (bool gained, juce::Component::FocusChangeType cause)
{
    if (!gained)
    {
        // Nothing focused at all: the window itself lost the keyboard.
        if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
        {
            focusLeftWindow = true;
            keyboardInUse = false;
        }
    }
    else
    {
        // A click never focuses a control, and neither does the window getting the keyboard back.
        const bool windowCameBack = std::exchange (focusLeftWindow, false) && cause == juce::Component::focusChangedDirectly;
        if (cause == juce::Component::focusChangedByMouseClick || windowCameBack)
        {
            handKeysBack();
            return;
        }
        if (cause == juce::Component::focusChangedByTabKey)
            keyboardInUse = true;
    }
    keyboardFocusMoved();
}

juce::Component* VantorelAudioProcessorEditor::getFocusRingTarget() const noexcept
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (!keyboardInUse || focused == nullptr || focused == this || !isParentOf (focused) || !focused->isVisible())
        return nullptr;
    return focused;
}

juce::Rectangle<int> VantorelAudioProcessorEditor::focusRingArea (const juce::Component& control) const
{
    return panelToWindow (control.getBounds().expanded (4));
}

void VantorelAudioProcessorEditor::keyboardFocusMoved()
{
    if (!ringDrawn.isEmpty())
        repaint (ringDrawn);
    ringDrawn = {};
    if (auto* target = getFocusRingTarget())
    {
        ringDrawn = focusRingArea (*target);
        repaint (ringDrawn);
    }
}

void VantorelAudioProcessorEditor::setKeyboardInUse (bool inUse)
{
    if (keyboardInUse == inUse)
        return;
    keyboardInUse = inUse;
    keyboardFocusMoved();
}

void VantorelAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    auto* target = getFocusRingTarget();
    if (target == nullptr)
        return;
    if (const auto transform = panelTransform(); !transform.isIdentity())
        g.addTransform (transform);
    g.setColour (juce::Colour (0xffff8a1c));
    g.drawRoundedRectangle (target->getBounds().toFloat().expanded (2.5f), 4.0f, 2.0f);
}

void VantorelAudioProcessorEditor::PanelClicks::mouseDown (const juce::MouseEvent& e)
{
    editor.handKeysBack();
    if (e.eventComponent == &editor && e.mods.isPopupMenu())
        editor.showSizeMenu();
}

void VantorelAudioProcessorEditor::PanelClicks::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The way in where a host passes no keys: a stray click cannot do it, a double-click on the
    // background means it.
    if (e.eventComponent == &editor && e.mods.isLeftButtonDown())
        editor.bringKeysTo (*editor.pinSliders.front());
}

bool VantorelAudioProcessorEditor::HostKeyRoute::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // A key the host hands over while no control holds the keyboard lands on the host's wrapper
    // around the panel: the panel decides about it as if it had had the keys.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (!editor.isShowing() || (focused != nullptr && editor.isParentOf (focused)))
        return false;
    return editor.keyPressed (key);
}
