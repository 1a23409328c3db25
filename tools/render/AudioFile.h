#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>
#include <stdexcept>

/** A file that could not be written; the message names it. */
struct AudioFileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** An input that could not be read; the message names it. */
struct InputFileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** The types we write, chosen by file extension. */
enum class OutputType
{
    wav,
    aiff,
    flac,
    ogg
};

/** Sample format of a written file; ignored for Ogg Vorbis, which has none. */
enum class BitDepth
{
    int16,
    int24,
    float32
};

/** "wav", "aiff"/"aif", "flac", "ogg" (with or without the dot, any case). */
std::optional<OutputType> outputTypeForExtension (const juce::String& extension);
juce::String extensionFor (OutputType type);
BitDepth defaultBitDepth (OutputType type);
/** Why `depth` cannot be written as `type`, or empty when it can. */
juce::String bitDepthProblem (OutputType type, BitDepth depth);

struct DecodedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
    juce::String description; ///< e.g. "FLAC 24-bit"
};

/** Reads any file libsndfile knows (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3) with one or two
    channels. Throws InputFileError naming the file. */
DecodedAudio readAudioFile (const juce::File& file);

/** Writes through a temporary sibling, so a failed write leaves `target` as it was. Reductions to
    16 or 24 bits get TPDF dither from a generator seeded with `ditherSeed` and clip at full scale. */
void writeAudioFile (const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate, OutputType type, BitDepth depth,
                     unsigned ditherSeed);

/** Describes what writeAudioFile makes, e.g. "FLAC 24-bit". */
juce::String describeOutput (OutputType type, BitDepth depth);
