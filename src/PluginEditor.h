/*
 * Gives the plug-in a plain black editor window with no controls.
 */
#pragma once

#include "PluginProcessor.h"

class VantorelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    /* JUCE expects the size to be set before construction ends. */
    explicit VantorelAudioProcessorEditor (VantorelAudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (512, 640); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
