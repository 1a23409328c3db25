#pragma once

#include "aax/EffectGUI.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace aaxbinding
{
/** The view object: holds the processor's editor in a component placed in the host's container
    and reports that component's size in host units. */
class JuceAAX_GUI : public aax::EffectGUI
{
public:
    JuceAAX_GUI() = default;
    ~JuceAAX_GUI() override;

    /** The creation procedure the description registers. */
    static aax::IEffectGUI* Create();

    aax::Result GetViewSize (aax::Point* viewSize) const override;

    /** A size in the framework's units as the host counts it: times the desktop scale when that is not 1. */
    static aax::Point convertToHostBounds (aax::Point pluginSize);

private:
    struct ContentWrapperComponent;

    void CreateViewContainer() override;
    void DeleteViewContainer() override;

    juce::ScopedJuceInitialiser_GUI libraryInitialiser;
    std::unique_ptr<ContentWrapperComponent> component;
};
} // namespace aaxbinding
