// vantorel-render: runs audio through the Vantorel processor offline, as a host would.

#include "DemoSignal.h"
#include "OfflineRender.h"
#include "PluginEditor.h"
#include "RenderOptions.h"
#include "TransferCurve.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
    int bitsPerSample = 32;
};

LoadedAudio readWav (const juce::File& file)
{
    if (!file.existsAsFile())
        throw UsageError (("no such file: '" + file.getFullPathName() + "'").toStdString());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        throw UsageError (("not a readable WAV file: '" + file.getFullPathName() + "'").toStdString());
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw UsageError (
            ("only mono and stereo are supported; '" + file.getFileName() + "' has " + juce::String (reader->numChannels) + " channels")
                .toStdString());
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        throw UsageError ("the input file is too long");

    LoadedAudio audio;
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (!reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true))
        throw UsageError (("could not read the samples of '" + file.getFullPathName() + "'").toStdString());
    return audio;
}

/** Writes through a temporary file, so a failed run never leaves a half-written output. */
template <typename WriteFn>
void writeAtomically (const juce::File& target, WriteFn&& write)
{
    target.getParentDirectory().createDirectory();
    juce::TemporaryFile temp (target);
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr || stream->failedToOpen())
            throw std::runtime_error (("cannot write '" + target.getFullPathName() + "'").toStdString());
        write (std::move (stream));
    }
    if (!temp.overwriteTargetFileWithTemporary())
        throw std::runtime_error (("cannot write '" + target.getFullPathName() + "'").toStdString());
}

void writeWav (const juce::File& target, const LoadedAudio& audio)
{
    writeAtomically (target,
                     [&] (std::unique_ptr<juce::FileOutputStream> stream)
                     {
                         juce::WavAudioFormat wav;
                         std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                             stream.get(), audio.sampleRate, (unsigned int) audio.samples.getNumChannels(), audio.bitsPerSample, {}, 0));
                         if (writer == nullptr)
                             throw std::runtime_error ("cannot encode the output WAV");
                         stream.release(); // the writer owns it now
                         if (!writer->writeFromAudioSampleBuffer (audio.samples, 0, audio.samples.getNumSamples()))
                             throw std::runtime_error (("cannot write '" + target.getFullPathName() + "'").toStdString());
                     });
}

void writePng (const juce::File& target, const juce::Image& image)
{
    writeAtomically (target,
                     [&] (std::unique_ptr<juce::FileOutputStream> stream)
                     {
                         juce::PNGImageFormat png;
                         if (!png.writeImageToStream (image, *stream))
                             throw std::runtime_error (("cannot write '" + target.getFullPathName() + "'").toStdString());
                     });
}

juce::String describe (const LevelStats& stats)
{
    return juce::String::formatted ("peak %7.2f dBFS, RMS %7.2f dBFS", stats.peakDb, stats.rmsDb);
}

int run (const RenderOptions& options)
{
    if (options.help)
    {
        std::cout << renderUsage();
        return 0;
    }

    LoadedAudio audio;
    if (options.input == juce::File())
    {
        audio.sampleRate = options.demoRate;
        audio.samples = makeDemoSignal (options.demoRate);
    }
    else
    {
        audio = readWav (options.input);
    }

    VantorelAudioProcessor processor;
    applySettings (processor, options);
    juce::MemoryBlock settingsUsed;
    processor.getStateInformation (settingsUsed);

    const auto before = measureLevels (audio.samples);
    const double seconds = renderInPlace (processor, audio.samples, audio.sampleRate, options.blockSize);
    const auto after = measureLevels (audio.samples);

    writeWav (options.output, audio);
    if (options.saveState != juce::File())
        writeAtomically (options.saveState, [&] (std::unique_ptr<juce::FileOutputStream> stream)
                         { stream->write (settingsUsed.getData(), settingsUsed.getSize()); });
    if (options.curvePng != juce::File())
        writePng (options.curvePng, plotTransferCurve (measureTransferCurve (settingsUsed, audio.sampleRate), processor));
    if (options.editorPng != juce::File())
        writePng (options.editorPng, renderEditorSnapshot (processor));

    if (!options.quiet)
    {
        const double duration = audio.samples.getNumSamples() / audio.sampleRate;
        std::cout << "input   " << (options.input == juce::File() ? juce::String ("built-in demo") : options.input.getFullPathName())
                  << " (" << audio.samples.getNumChannels() << " ch, " << audio.sampleRate << " Hz, " << audio.bitsPerSample << " bit)\n"
                  << "        " << describe (before) << "\n"
                  << "output  " << options.output.getFullPathName() << "\n"
                  << "        " << describe (after) << "\n"
                  << juce::String::formatted ("duration %.2f s, processed in %.3f s (%.0fx real time), block %d frames\n", duration,
                                              seconds, seconds > 0.0 ? duration / seconds : 0.0, options.blockSize);
        if (options.curvePng != juce::File())
            std::cout << "curve   " << options.curvePng.getFullPathName() << "\n";
        if (options.saveState != juce::File())
            std::cout << "state   " << options.saveState.getFullPathName() << "\n";
        if (options.editorPng != juce::File())
            std::cout << "editor  " << options.editorPng.getFullPathName() << "\n";
    }
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (parseRenderOptions (args));
    }
    catch (const UsageError& e)
    {
        std::cerr << "vantorel-render: error: " << e.what() << "\n";
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << "vantorel-render: error: " << e.what() << "\n";
        return 1;
    }
}
