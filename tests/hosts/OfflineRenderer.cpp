/*
 * Makes a repeatable test signal, moves audio buffers to and from WAV files, and runs the offline
 * renderer as a child process on such files. A caller writes its input with writeFloatWav, hands
 * that file and an output path to runOfflineRenderer, and can load the result with readWav. The
 * functions share no state but the files, and failure comes back as false or -1.
 */
#include "OfflineRenderer.h"

#include <cmath>

namespace vantorel::hosts
{
juce::AudioBuffer<float> makeTestSignal()
{
    constexpr double rate = 48000.0;
    constexpr int passageFrames = 24000;
    // Peak levels in dBFS: below the lowest pin, between pins, near full scale, and back again.
    const float passageLevelsDb[] = {-45.0f, -28.0f, -15.0f, -6.0f, -22.0f, -2.0f, -35.0f, -10.0f};
    const int numFrames = passageFrames * (int) std::size (passageLevelsDb);

    juce::AudioBuffer<float> audio (2, numFrames);
    juce::Random noise (20240517);

    for (int i = 0; i < numFrames; ++i)
    {
        // Frame 50000 falls in passage 50000 / 24000 = 2 and plays at -15 dB. The tones run on
        // across passages because t counts from the start.
        const auto gain = juce::Decibels::decibelsToGain (passageLevelsDb[i / passageFrames]);
        const auto t = (double) i / rate;
        const auto left = 0.9 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);
        const auto right = 0.7 * std::sin (juce::MathConstants<double>::twoPi * 331.0 * t + 0.5);
        audio.setSample (0, i, gain * (float) (left + 0.1 * (noise.nextDouble() - 0.5)));
        audio.setSample (1, i, gain * (float) (right + 0.1 * (noise.nextDouble() - 0.5)));
    }

    return audio;
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // An output stream opens an existing file at its end, so an old file left here would be
    // appended to.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));

    // Without a writer the stream still belongs to the unique_ptr above, which closes it on
    // return.
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return false;

    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    rate = reader->sampleRate;
    return reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
}

int runOfflineRenderer (const juce::File& input, const juce::File& output, const juce::StringArray& extraArguments, juce::String& log)
{
    juce::StringArray command{VANTOREL_TEST_RENDERER, input.getFullPathName(), "-o", output.getFullPathName(), "--block", "512", "--quiet"};
    command.addArray (extraArguments);

    juce::ChildProcess renderer;

    if (!renderer.start (command))
    {
        log = "could not start " + command.joinIntoString (" ");
        return -1;
    }

    // Draining the output before the wait keeps a talkative renderer from blocking on a full pipe.
    log = renderer.readAllProcessOutput();

    if (!renderer.waitForProcessToFinish (60000))
    {
        renderer.kill();
        return -1;
    }

    return (int) renderer.getExitCode();
}
} // namespace vantorel::hosts
