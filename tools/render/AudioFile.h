#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "OutputFiles.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
    ogg,
    opus,
    mp3
};

/** Sample format of a written file; ignored for the lossy types, which have none. */
enum class BitDepth
{
    int16,
    int24,
    float32
};

/** "wav", "aiff"/"aif", "flac", "ogg", "opus", "mp3" (with or without the dot, any case). */
std::optional<OutputType> outputTypeForExtension (const juce::String& extension);
juce::String extensionFor (OutputType type);
BitDepth defaultBitDepth (OutputType type);
/** Why `depth` cannot be written as `type`, or empty when it can. */
juce::String bitDepthProblem (OutputType type, BitDepth depth);
/** Whether the sound file library of this build has the encoder `type` needs. */
bool isWritable (OutputType type);

/** True for Ogg Vorbis, Opus and MP3, which take --quality instead of a bit depth. */
bool isLossy (OutputType type);

/** Title, artist, album, comment, date, track number and genre as a file holds them, each with
    the sound file library's own number for its kind; only those the file has. */
using AudioTags = std::vector<std::pair<int, std::string>>;

/** The depth `type` keeps of an input read as `input` (none: a lossy input, which has no depth):
    the same where the type holds it, else the nearest it holds, else the type's default. */
BitDepth depthKept (OutputType type, std::optional<BitDepth> input);

/** Encoder quality of the lossy types, 0 (smallest) to 10 (best), when none is asked for. */
inline constexpr double defaultQuality = 7.0;

/** Reads any file libsndfile knows (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3) with one or two
    channels, a block at a time. Throws InputFileError naming the file. */
class AudioReader
{
public:
    explicit AudioReader (const juce::File& file);
    ~AudioReader();

    int getNumChannels() const noexcept { return channels; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::String getDescription() const { return description; } ///< e.g. "FLAC 24-bit"
    /** The sample format the file holds, as the nearest we write; none for the lossy types. */
    std::optional<BitDepth> getBitDepth() const noexcept { return depth; }
    const AudioTags& getTags() const noexcept { return tags; }
    /** Length in frames as the header tells it; compressed files may only estimate it. */
    juce::int64 getLengthHint() const noexcept { return lengthHint; }

    /** Reads up to `maxFrames` frames into channels 0.. of `dest` (sized for them); returns how
        many, 0 at the end. */
    int read (juce::AudioBuffer<float>& dest, int maxFrames);

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    juce::String name;
    int channels = 0;
    double sampleRate = 0.0;
    juce::String description;
    juce::int64 lengthHint = 0;
    std::optional<BitDepth> depth;
    AudioTags tags;
    std::vector<float> interleaved;
};

/** The dither seed of an output: from its whole path (from the working folder when below it), so
    that the files of one batch get independent dither (stems summed later add no correlated
    noise) and a rerun writes the same bytes. */
std::uint64_t ditherSeedFor (const juce::File& output);

/** Writes a file a block at a time into a temporary sibling that finish() moves over `target`;
    destroyed unfinished, it removes the temporary and leaves `target` as it was. Reductions to
    16 or 24 bits get TPDF dither from a generator seeded with `ditherSeed` and clip at full
    scale, counted. Throws AudioFileError naming the file. */
class AudioWriter
{
public:
    AudioWriter (const juce::File& target, int numChannels, double sampleRate, OutputType type, BitDepth depth, std::uint64_t ditherSeed,
                 double quality = defaultQuality, const AudioTags& tags = {}, std::optional<int> mp3KbitPerSecond = std::nullopt);
    ~AudioWriter();

    /** Writes `numFrames` frames; with `asWritten` (sized for them), also gives the samples as
        the file holds them, after dither and clipping, for the meters (`source` itself may take them). */
    void write (const juce::AudioBuffer<float>& source, int numFrames, juce::AudioBuffer<float>* asWritten = nullptr);

    /** The dither is drawn a channel at a time over a run of frames: each write() starts a run,
        and runs of more than `frames` frames (the file's first, `firstRun`) are cut, so that the
        bytes do not depend on how long the writes are beyond that. Unset, a write is one run. */
    void setDitherRuns (int frames, int firstRun);

    /** Samples clipped at full scale so far (integer outputs only). */
    juce::int64 getClippedSamples() const noexcept { return clipped; }
    /** The largest magnitude given to write(), before dither and clipping. */
    float getFloatPeak() const noexcept { return floatPeak; }
    /** Closes the file, reads it back (frames, channels, rate, a decodable end) and only then
        moves it over the target. */
    void finish();

private:
    juce::File target;
    juce::String name;
    PendingFile temp;
    struct Handle;
    std::unique_ptr<Handle> handle; ///< after temp, so the file is closed before an unfinished one is removed
    int channels;
    int rate;
    juce::int64 framesWritten = 0;
    juce::int64 clipped = 0;
    float floatPeak = 0.0f;
    bool quantise;
    int bits;
    std::uint64_t ditherState;
    int runFrames = std::numeric_limits<int>::max(), runLeft = std::numeric_limits<int>::max();
    std::vector<float> floats;
    std::vector<int> ints;
};

/** Describes what AudioWriter makes, e.g. "FLAC 24-bit". */
juce::String describeOutput (OutputType type, BitDepth depth);
