// What the buttons do: the power switch, RESET, and the logo and badge with their dialogs.
#include "editor/PluginEditor.h"

#include "editor/DialogTexts.h"
#include "editor/UiLanguage.h"

// The logo and badge only open dialogs and return. Other clicks reach the name lookup, but only
// the power switch gets past the guard after it, so a RESET click ends there once its pins are
// set.
void VantorelAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &logoButton || button == &noticeButton)
    {
        // The dialogs run modal loops, during which the host may close this editor.
        const juce::Component::SafePointer<VantorelAudioProcessorEditor> self (this);
        // The update dialog comes first and the About box follows, so with an update waiting one
        // click shows both in turn.
        if (updateAvailable.load())
            showUpdateDialog();
        if (self != nullptr)
            showAboutBox();
        return;
    }

    if (button == &resetButton)
        resetPins();

    juce::AudioProcessorParameter* target = nullptr;
    auto params = context.processor.getParameters();
    // The switch finds its parameter by name, so the button's name must equal the parameter's, or
    // the click changes nothing.
    for (auto* param : params)
    {
        if (param->getName (100) == button->getName())
        {
            target = param;
            break;
        }
    }

    if (target == nullptr || !target->isBoolean() || button != enableButton.get())
        return;

    const bool newState = enableButton->getToggleState();
    target->beginChangeGesture();
    // A stored value of 0.5 or more counts as on. When it already agrees with the button, the
    // gesture still opens and closes but no change is sent.
    if ((target->getValue() >= 0.5f) != newState)
    {
        const float value = newState ? 1.0f : 0.0f;
        // setValue alone tells no listener, so the message after it carries the change to the host
        // and other listeners.
        target->setValue (value);
        target->sendValueChangedMessageToListeners (value);
    }
    target->endChangeGesture();
}

// Puts the pins on a rising line in steps of 0.111: the first at 0, the second at 0.111, the third
// at 0.222.
void VantorelAudioProcessorEditor::resetPins()
{
    for (int k = 1; k <= numPins; ++k)
    {
        auto& pin = *context.pins[(size_t) k - 1];
        // The last pin stops at 0.999, one step short of the top.
        const auto value = (float) ((k - 1) * 0.111);
        // setValue and the listeners take the 0 to 1 form, so the pin's own range must convert the
        // value first.
        const auto normalised = pin.convertTo0to1 (value);
        static_cast<juce::AudioProcessorParameter&> (pin).setValue (normalised);
        pin.sendValueChangedMessageToListeners (normalised);
    }
}

void VantorelAudioProcessorEditor::showUpdateDialog()
{
    const auto texts = updateDialogTexts (currentUiLanguage());
    juce::AlertWindow dialog (texts.title, texts.message, juce::MessageBoxIconType::WarningIcon);
    // The result given to a button is what the modal loop returns for it. Only result 1 opens the
    // home page.
    for (const auto& button : texts.buttons)
        dialog.addButton (button.text, button.result);

    if (dialog.runModalLoop() == 1)
        UpdateCheck::homePageUrl (context.updateServer.value_or (UpdateServer{})).launchInDefaultBrowser();
}

void VantorelAudioProcessorEditor::showAboutBox()
{
    const auto texts = aboutBoxTexts (currentUiLanguage(), context.updateCheckOff);
    juce::AlertWindow box (texts.title, texts.message, juce::MessageBoxIconType::NoIcon);
    for (const auto& button : texts.buttons)
        box.addButton (button.text, button.result);
    box.runModalLoop();
}
