/*
 * Keeps a processor prepared for as long as the stage lives, so successive process() calls
 * continue one stream without preparing again.
 */
#include "ProcessStage.h"

#include <algorithm>
#include <chrono>

ProcessStage::ProcessStage (VantorelAudioProcessor& processorToUse, double sampleRate, int hostBlockSize)
    : processor (processorToUse), blockSize (hostBlockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

ProcessStage::~ProcessStage() { processor.releaseResources(); }

double ProcessStage::process (juce::AudioBuffer<float>& audio, int frames)
{
    const auto started = std::chrono::steady_clock::now();
    for (int start = 0; start < frames; start += blockSize)
    {
        // The split restarts with each call: 1000 frames in host blocks of 512 go as 512 and 488,
        // so `frames` should be a multiple of blockSize except at the end.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                       std::min (blockSize, frames - start));
        processor.processBlock (view, midi);
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
}
