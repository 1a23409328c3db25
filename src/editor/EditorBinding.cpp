// The controls bound to the parameters: user changes go out inside gestures, and a timer keeps
// the controls in step with whatever else changes them.
#include "editor/PluginEditor.h"

#include "editor/PanelLayout.h"

using namespace PanelLayout;

namespace
{
// The user's size is written once it has stood still this many timer ticks, not on every step of a drag.
constexpr int ticksBeforeSavingZoom = 10;

float rawValue (const juce::AudioProcessorParameter& param) { return param.getValue(); }
} // namespace

VantorelFloatParameter* VantorelAudioProcessorEditor::getParameterForSlider (juce::Slider* slider)
{
    auto params = context.processor.getParameters();
    for (auto* param : params)
        if (param->getName (100) == slider->getName())
            return dynamic_cast<VantorelFloatParameter*> (param);
    return nullptr;
}

bool VantorelAudioProcessorEditor::isBoundSlider (const juce::Slider* slider) const noexcept
{
    for (auto* knob : knobs())
        if (knob == slider)
            return true;
    for (auto& pin : pinSliders)
        if (pin.get() == slider)
            return true;
    return false;
}

void VantorelAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* param = getParameterForSlider (slider);
    if (param == nullptr || !isBoundSlider (slider))
        return;

    param->setValueNotifyingHost (param->convertTo0to1 ((float) slider->getValue()));
}

void VantorelAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (auto* param = getParameterForSlider (slider))
        param->beginChangeGesture();
}

void VantorelAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (auto* param = getParameterForSlider (slider))
        param->endChangeGesture();
}

void VantorelAudioProcessorEditor::timerCallback()
{
    if (zoomChosen && ++ticksSinceZoomChange >= ticksBeforeSavingZoom)
        saveZoomIfChosen();
    if (!shownSince.has_value() && isShowing())
        shownSince = juce::Time::getMillisecondCounter();
    // The Standalone's window is the user's whole workspace: it takes the keyboard once it shows.
    if (!keyboardOffered && context.processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone && isShowing())
    {
        keyboardOffered = true;
        grabKeyboardFocus();
    }

    copyParameterValues();
    // Asking whether the window shows is a round trip to the X server: only when there is news.
    if (isPictureBehind() && isShowing())
        refreshPicture();
}

void VantorelAudioProcessorEditor::synchroniseWithParameters (bool showing)
{
    copyParameterValues();
    if (showing)
        refreshPicture();
}

void VantorelAudioProcessorEditor::copyParameterValues()
{
    enableButton->setToggleState (rawValue (context.enable) >= 0.5f, juce::dontSendNotification);

    const auto all = knobs();
    for (int k = 0; k < numKnobs; ++k)
    {
        const auto v = context.knobs[(size_t) k]->get();
        all[(size_t) k]->setValue (v, juce::dontSendNotification);
        displayValues[(size_t) k] = displayValueFor (k, (double) v);
    }

    for (int i = 0; i < numPins; ++i)
        pinSliders[(size_t) i]->setValue (context.pins[(size_t) i]->get(), juce::dontSendNotification);
}
