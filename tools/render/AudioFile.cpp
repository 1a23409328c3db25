#include "AudioFile.h"

#include "OutputFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
struct SndfileCloser
{
    void operator() (SNDFILE* file) const noexcept { sf_close (file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

constexpr int chunkFrames = 8192;

juce::String oneLine (const char* text) { return juce::String (text).replaceCharacters ("\r\n", "  ").trim(); }

juce::String majorName (int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        return "WAV";
    case SF_FORMAT_AIFF:
        return "AIFF";
    case SF_FORMAT_FLAC:
        return "FLAC";
    case SF_FORMAT_OGG:
        return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "Opus" : "Ogg Vorbis";
    case SF_FORMAT_MPEG:
        return "MP3";
    default:
        break;
    }
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    return sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 ? juce::String (info.name) : juce::String ("audio");
}

juce::String subtypeName (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return " 8-bit";
    case SF_FORMAT_PCM_16:
        return " 16-bit";
    case SF_FORMAT_PCM_24:
        return " 24-bit";
    case SF_FORMAT_PCM_32:
        return " 32-bit";
    case SF_FORMAT_FLOAT:
        return " 32-bit float";
    case SF_FORMAT_DOUBLE:
        return " 64-bit float";
    default:
        return {};
    }
}

int sndfileFormat (OutputType type, BitDepth depth)
{
    const int subtype = depth == BitDepth::int16 ? SF_FORMAT_PCM_16 : depth == BitDepth::int24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
    switch (type)
    {
    case OutputType::wav:
        return SF_FORMAT_WAV | subtype;
    case OutputType::aiff:
        return SF_FORMAT_AIFF | subtype;
    case OutputType::flac:
        return SF_FORMAT_FLAC | subtype;
    case OutputType::ogg:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    return 0;
}

/** Quantises to `bits` with triangular dither of +-1 LSB peak (the sum of two uniform values of
    half an LSB each), clipping at full scale; the result sits in the top bits of an int, as
    libsndfile takes integers. */
class DitheredQuantiser
{
public:
    DitheredQuantiser (int bits, unsigned seed) : scale (std::ldexp (1.0, bits - 1)), shift (32 - bits), random (seed) {}

    int operator() (float sample)
    {
        const double dither = uniform (random) + uniform (random);
        const double x = std::isnan (sample) ? 0.0 : (double) sample * scale + dither;
        const double clipped = std::clamp (x, -scale, scale - 1.0);
        return (int) std::lrint (clipped) * (1 << shift);
    }

private:
    double scale;
    int shift;
    std::mt19937 random;
    std::uniform_real_distribution<double> uniform{-0.5, 0.5};
};
} // namespace

std::optional<OutputType> outputTypeForExtension (const juce::String& extension)
{
    const auto ext = extension.trimCharactersAtStart (".").toLowerCase();
    if (ext == "wav")
        return OutputType::wav;
    if (ext == "aiff" || ext == "aif")
        return OutputType::aiff;
    if (ext == "flac")
        return OutputType::flac;
    if (ext == "ogg")
        return OutputType::ogg;
    return std::nullopt;
}

juce::String extensionFor (OutputType type)
{
    switch (type)
    {
    case OutputType::wav:
        return ".wav";
    case OutputType::aiff:
        return ".aiff";
    case OutputType::flac:
        return ".flac";
    case OutputType::ogg:
        return ".ogg";
    }
    return ".wav";
}

BitDepth defaultBitDepth (OutputType type) { return type == OutputType::flac ? BitDepth::int24 : BitDepth::float32; }

juce::String bitDepthProblem (OutputType type, BitDepth depth)
{
    if (type == OutputType::flac && depth == BitDepth::float32)
        return "FLAC holds 16 or 24 bits, not 32-bit float";
    if (type == OutputType::ogg && depth != BitDepth::float32)
        return "Ogg Vorbis has no bit depth; leave out --bit-depth";
    return {};
}

juce::String describeOutput (OutputType type, BitDepth depth)
{
    return majorName (sndfileFormat (type, depth)) + subtypeName (sndfileFormat (type, depth));
}

DecodedAudio readAudioFile (const juce::File& file)
{
    const auto name = "'" + file.getFullPathName() + "'";
    if (!file.existsAsFile())
        throw InputFileError (("no such file: " + name).toStdString());

    SF_INFO info{};
    SndfileHandle handle (sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info));
    if (handle == nullptr)
        throw InputFileError (("cannot read " + name + ": " + oneLine (sf_strerror (nullptr))).toStdString());
    if (info.channels < 1 || info.channels > 2)
        throw InputFileError (
            ("only mono and stereo are supported; " + name + " has " + juce::String (info.channels) + " channels").toStdString());
    if (info.samplerate < 1000 || info.samplerate > 768000)
        throw InputFileError (("unusable sample rate " + juce::String (info.samplerate) + " Hz in " + name).toStdString());

    // Compressed formats may not know their length up front, so read to the end.
    std::vector<float> interleaved;
    std::vector<float> chunk ((size_t) chunkFrames * (size_t) info.channels);
    constexpr auto maxFrames = (size_t) std::numeric_limits<int>::max() / 2;
    for (;;)
    {
        const auto got = sf_readf_float (handle.get(), chunk.data(), chunkFrames);
        if (got <= 0)
            break;
        interleaved.insert (interleaved.end(), chunk.begin(), chunk.begin() + got * info.channels);
        if (interleaved.size() / (size_t) info.channels > maxFrames)
            throw InputFileError (("the input file is too long: " + name).toStdString());
    }
    if (sf_error (handle.get()) != SF_ERR_NO_ERROR)
        throw InputFileError (("cannot read " + name + ": " + oneLine (sf_strerror (handle.get()))).toStdString());

    DecodedAudio audio;
    audio.sampleRate = info.samplerate;
    audio.description = majorName (info.format) + subtypeName (info.format);
    const int frames = (int) (interleaved.size() / (size_t) info.channels);
    audio.samples.setSize (info.channels, frames);
    for (int ch = 0; ch < info.channels; ++ch)
    {
        auto* out = audio.samples.getWritePointer (ch);
        for (int i = 0; i < frames; ++i)
            out[i] = interleaved[(size_t) i * (size_t) info.channels + (size_t) ch];
    }
    return audio;
}

void writeAudioFile (const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate, OutputType type, BitDepth depth,
                     unsigned ditherSeed)
{
    const auto name = "'" + target.getFullPathName() + "'";
    if (!makeFolderOf (target))
        throw AudioFileError (("cannot create the folder of " + name).toStdString());

    SF_INFO info{};
    info.samplerate = (int) std::lround (sampleRate);
    info.channels = samples.getNumChannels();
    info.format = sndfileFormat (type, depth);
    if (!sf_format_check (&info))
        throw AudioFileError (
            ("cannot encode " + name + " as " + describeOutput (type, depth) + " at " + juce::String (info.samplerate) + " Hz")
                .toStdString());

    juce::TemporaryFile temp (target);
    {
        SndfileHandle handle (sf_open (temp.getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info));
        if (handle == nullptr)
            throw AudioFileError (("cannot write " + name + ": " + oneLine (sf_strerror (nullptr))).toStdString());
        // The peak chunk carries a time stamp: equal renders must give equal files.
        sf_command (handle.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

        const int channels = samples.getNumChannels();
        const bool quantise = type != OutputType::ogg && depth != BitDepth::float32;
        DitheredQuantiser quantiser (depth == BitDepth::int16 ? 16 : 24, ditherSeed);
        std::vector<float> floats;
        std::vector<int> ints;
        for (int start = 0; start < samples.getNumSamples(); start += chunkFrames)
        {
            const int n = std::min (chunkFrames, samples.getNumSamples() - start);
            const auto count = (size_t) n * (size_t) channels;
            (quantise ? ints.resize (count) : floats.resize (count));
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < channels; ++ch)
                {
                    const float x = samples.getSample (ch, start + i);
                    const auto at = (size_t) i * (size_t) channels + (size_t) ch;
                    if (quantise)
                        ints[at] = quantiser (x);
                    else
                        floats[at] = x;
                }
            const auto written = quantise ? sf_writef_int (handle.get(), ints.data(), n) : sf_writef_float (handle.get(), floats.data(), n);
            if (written != n)
                throw AudioFileError (("cannot write " + name + ": " + oneLine (sf_strerror (handle.get()))).toStdString());
        }
        if (sf_close (handle.release()) != 0)
            throw AudioFileError (("cannot finish " + name).toStdString());
    }
    if (!temp.overwriteTargetFileWithTemporary())
        throw AudioFileError (("cannot write " + name).toStdString());
}
