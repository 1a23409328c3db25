#pragma once

#include "RenderOptions.h"
#include "plugin/PluginProcessor.h"

#include <functional>

/** Applies --program, then --load-state, then each --set, as a host session would. */
void applySettings (VantorelAudioProcessor& processor, const RenderOptions& options);

/** Processes `audio` in place through the single-precision entry, in blocks of `blockSize`,
    after preparing the processor for its channel count. Reports the share done to `onProgress`
    now and then, between blocks. Returns the wall time in seconds. */
double renderInPlace (VantorelAudioProcessor& processor, juce::AudioBuffer<float>& audio, double sampleRate, int blockSize,
                      const std::function<void (double)>& onProgress = {});
