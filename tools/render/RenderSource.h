/*
 * Gives a render one way to pull audio, whether it comes from a file or from a generated signal.
 * The constructor picks the source and fills in the public fields that describe it; read then
 * hands out consecutive blocks from wherever the last call stopped.
 */
#pragma once

#include "AudioFile.h"
#include "DemoSignal.h"
#include "RenderPlan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>

/** Where a job's audio comes from: a file read a block at a time, or the demo held in memory. */
class RenderSource
{
public:
    explicit RenderSource (const RenderJob& job, double demoRate)
    {
        // An empty File selects the demo. `file` then stays null, which is how read tells the two
        // apart, and `depth` and `tags` keep their defaults.
        if (job.input == juce::File())
        {
            demo = makeDemoSignal (demoRate);
            rate = demoRate;
            channels = demo.getNumChannels();
            description = "32-bit float";
            length = demo.getNumSamples();
        }
        else
        {
            file = std::make_unique<AudioReader> (job.input);
            rate = file->getSampleRate();
            channels = file->getNumChannels();
            description = file->getDescription();
            length = file->getLengthHint();
            depth = file->getBitDepth();
            tags = file->getTags();
        }
    }

    int read (juce::AudioBuffer<float>& dest, int maxFrames)
    {
        if (file != nullptr)
            return file->read (dest, maxFrames);
        // The final demo block is short and later calls return 0: 1200 frames read 512 at a time
        // give 512, 512, 176, 0.
        const int n = std::min (maxFrames, demo.getNumSamples() - demoRead);
        for (int ch = 0; ch < channels; ++ch)
            dest.copyFrom (ch, 0, demo, ch, demoRead, n);
        demoRead += n;
        return n;
    }

    double rate = 0.0;
    int channels = 0;
    juce::String description;
    juce::int64 length = 0; ///< frames, as far as the file's header tells
    std::optional<BitDepth> depth = BitDepth::float32;
    AudioTags tags;

private:
    std::unique_ptr<AudioReader> file;
    juce::AudioBuffer<float> demo;
    int demoRead = 0;
};
