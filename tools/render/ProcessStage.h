#pragma once

#include "plugin/PluginProcessor.h"

/** The processor's stage of a render: the processor prepared as a host prepares it, and each stream
    block handed to it in host blocks of the size asked for, so it sees full blocks as from a host. */
class ProcessStage
{
public:
    ProcessStage (VantorelAudioProcessor& processor, double sampleRate, int hostBlockSize);
    ~ProcessStage();

    /** Processes `frames` frames of `audio` in place; returns the seconds spent inside the processor. */
    double process (juce::AudioBuffer<float>& audio, int frames);

private:
    VantorelAudioProcessor& processor;
    int blockSize;
    juce::MidiBuffer midi;
};
