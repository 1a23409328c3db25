#pragma once

#include "plugin/PluginProcessor.h"

#include <vector>

struct CurvePoint
{
    double inputDb;
    double outputDb;
};

/** Output level against input level, measured by running fresh processors with the given
    state on steady signals from -60 to 0 dBFS until they settle. */
std::vector<CurvePoint> measureTransferCurve (const juce::MemoryBlock& state, double sampleRate);

/** Draws the curve on a dB grid with the identity line and the ten pins of `settings`. */
juce::Image plotTransferCurve (const std::vector<CurvePoint>& curve, VantorelAudioProcessor& settings);
