#include "AudioFile.h"

#include "OutputFiles.h"
#include "SoundFileOpen.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace
{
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
        // Float in the extensible format chunk, which strict readers expect of anything but integer PCM.
        return (depth == BitDepth::float32 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | subtype;
    case OutputType::aiff:
        return SF_FORMAT_AIFF | subtype;
    case OutputType::flac:
        return SF_FORMAT_FLAC | subtype;
    case OutputType::ogg:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case OutputType::opus:
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case OutputType::mp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

/** The tags that travel from input to output. */
constexpr int tagKinds[] = {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_ALBUM, SF_STR_COMMENT, SF_STR_DATE, SF_STR_TRACKNUMBER, SF_STR_GENRE};

// libsndfile keeps the error of a failed open in one global, so an open and the reading of its
// message must not interleave with another job's open.
std::mutex opening;

SoundFileHandle openFile (const juce::File& file, int mode, SF_INFO& info, WhileOpen use, juce::String& error)
{
    const std::lock_guard<std::mutex> lock (opening);
    auto handle = openSoundFile (file, mode, info, use, error);
    error = oneLine (error.toRawUTF8());
    return handle;
}

/** Why the closed file at `file` is not the `frames` frames of `channels` at `rate` that were
    written, or empty when it is: the header's figures, and the last frames decoded to the end,
    since a file cut short after its header was written still claims its full length. */
juce::String checkWritten (const juce::File& file, juce::int64 frames, int channels, int rate)
{
    SF_INFO info{};
    juce::String error;
    const auto reader = openFile (file, SFM_READ, info, WhileOpen::deletable, error);
    if (reader == nullptr)
        return "cannot be read back (" + error + ")";
    if (info.channels != channels || info.samplerate != rate)
        return "reads back as " + juce::String (info.channels) + " channels at " + juce::String (info.samplerate) + " Hz";
    if (info.frames != frames)
        return "holds " + juce::String (info.frames) + " of the " + juce::String (frames) + " frames written";
    constexpr sf_count_t tailFrames = 4096;
    const auto tail = std::min<sf_count_t> (frames, tailFrames);
    if (tail > 0 && sf_seek (reader.get(), frames - tail, SEEK_SET) != frames - tail)
        return "cannot be read to its end";
    std::vector<float> last ((size_t) (tail + 1) * (size_t) channels);
    const auto got = sf_readf_float (reader.get(), last.data(), tail + 1);
    if (got != tail || sf_error (reader.get()) != SF_ERR_NO_ERROR)
        return "ends early";
    return {};
}

/** Two uniform values from one step of a xorshift generator: TPDF dither at a few cycles a sample. */
class TpdfDither
{
public:
    explicit TpdfDither (std::uint64_t& stateToUse) : state (stateToUse) {}

    double next() noexcept
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const auto bits = state * 0x2545F4914F6CDD1DULL;
        const auto a = (std::int32_t) (std::uint32_t) (bits >> 32);
        const auto b = (std::int32_t) (std::uint32_t) bits;
        return ((double) a + (double) b) * (1.0 / 4294967296.0);
    }

private:
    std::uint64_t& state;
};
} // namespace

std::uint64_t ditherSeedFor (const juce::File& output)
{
    // FNV-1a of the whole path: take.wav in two folders of one batch gets two independent dithers
    // (their sum would otherwise carry the same noise twice). Below the working folder the path
    // is taken from there with '/' between its parts, so one command gives the same bytes on
    // every platform and in every checkout.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto name = // held: the bytes live only as long as their string
        (output.isAChildOf (here) ? output.getRelativePathFrom (here) : output.getFullPathName()).replaceCharacter ('\\', '/');
    for (const char* c = name.toRawUTF8(); *c != 0; ++c)
        hash = (hash ^ (std::uint8_t) *c) * 0x100000001b3ULL;
    return hash;
}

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
    if (ext == "opus")
        return OutputType::opus;
    if (ext == "mp3")
        return OutputType::mp3;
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
    case OutputType::opus:
        return ".opus";
    case OutputType::mp3:
        return ".mp3";
    }
    return ".wav";
}

BitDepth defaultBitDepth (OutputType type) { return type == OutputType::flac ? BitDepth::int24 : BitDepth::float32; }

bool isWritable (OutputType type)
{
    // The library lists only the containers and codecs it was built with.
    const auto listed = [] (int countCommand, int itemCommand, int wanted)
    {
        int count = 0;
        sf_command (nullptr, countCommand, &count, sizeof (count));
        for (int i = 0; i < count; ++i)
        {
            SF_FORMAT_INFO info{};
            info.format = i;
            if (sf_command (nullptr, itemCommand, &info, sizeof (info)) == 0 && info.format == wanted)
                return true;
        }
        return false;
    };
    const int format = sndfileFormat (type, defaultBitDepth (type));
    return listed (SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR, format & SF_FORMAT_TYPEMASK) &&
           listed (SFC_GET_FORMAT_SUBTYPE_COUNT, SFC_GET_FORMAT_SUBTYPE, format & SF_FORMAT_SUBMASK);
}

juce::String bitDepthProblem (OutputType type, BitDepth depth)
{
    if (type == OutputType::flac && depth == BitDepth::float32)
        return "FLAC holds 16 or 24 bits, not 32-bit float";
    if (isLossy (type) && depth != BitDepth::float32)
        return majorName (sndfileFormat (type, depth)) + " has no bit depth; leave out --bit-depth";
    return {};
}

BitDepth depthKept (OutputType type, std::optional<BitDepth> input)
{
    if (!input.has_value() || isLossy (type))
        return isLossy (type) ? BitDepth::float32 : defaultBitDepth (type);
    return type == OutputType::flac && *input == BitDepth::float32 ? BitDepth::int24 : *input;
}

bool isLossy (OutputType type) { return type == OutputType::ogg || type == OutputType::opus || type == OutputType::mp3; }

juce::String describeOutput (OutputType type, BitDepth depth)
{
    return majorName (sndfileFormat (type, depth)) + subtypeName (sndfileFormat (type, depth));
}

struct AudioReader::Handle
{
    SoundFileHandle file;
};

AudioReader::AudioReader (const juce::File& file) : name ("'" + file.getFullPathName() + "'")
{
    if (file.isDirectory())
        throw InputFileError ((name + " is a folder, not an audio file").toStdString());
    if (!file.existsAsFile())
        throw InputFileError (("no such file: " + name).toStdString());

    SF_INFO info{};
    juce::String error;
    handle = std::make_unique<Handle>();
    handle->file = openFile (file, SFM_READ, info, WhileOpen::kept, error);
    if (handle->file == nullptr)
        throw InputFileError (("cannot read " + name + ": " + error).toStdString());
    if (info.channels < 1 || info.channels > 2)
        throw InputFileError (
            ("only mono and stereo are supported; " + name + " has " + juce::String (info.channels) + " channels").toStdString());
    if (info.samplerate < 1000 || info.samplerate > 768000)
        throw InputFileError (("unusable sample rate " + juce::String (info.samplerate) + " Hz in " + name).toStdString());
    channels = info.channels;
    sampleRate = info.samplerate;
    description = majorName (info.format) + subtypeName (info.format);
    lengthHint = info.frames;
    switch (info.format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
        depth = BitDepth::int16;
        break;
    case SF_FORMAT_PCM_24:
        depth = BitDepth::int24;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        depth = BitDepth::float32;
        break;
    default:
        break;
    }
    for (const int kind : tagKinds)
        if (const char* text = sf_get_string (handle->file.get(), kind); text != nullptr && *text != 0)
            tags.emplace_back (kind, text);
}

AudioReader::~AudioReader() = default;

int AudioReader::read (juce::AudioBuffer<float>& dest, int maxFrames)
{
    interleaved.resize ((size_t) maxFrames * (size_t) channels);
    // Compressed formats may not know their length up front, so the end is where reading stops.
    const auto got = (int) sf_readf_float (handle->file.get(), interleaved.data(), maxFrames);
    if (sf_error (handle->file.get()) != SF_ERR_NO_ERROR)
        throw InputFileError (("cannot read " + name + ": " + oneLine (sf_strerror (handle->file.get()))).toStdString());
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = dest.getWritePointer (ch);
        const float* in = interleaved.data() + ch;
        for (int i = 0; i < got; ++i)
            out[i] = in[(size_t) i * (size_t) channels];
    }
    return std::max (got, 0);
}

struct AudioWriter::Handle
{
    SoundFileHandle file;
};

AudioWriter::AudioWriter (const juce::File& targetFile, int numChannels, double sampleRate, OutputType type, BitDepth depth,
                          std::uint64_t ditherSeed, double quality, const AudioTags& tags, std::optional<int> mp3KbitPerSecond)
    : target (targetFile), name ("'" + targetFile.getFullPathName() + "'"), temp (targetFile), handle (std::make_unique<Handle>()),
      channels (numChannels), rate ((int) std::lround (sampleRate)), quantise (!isLossy (type) && depth != BitDepth::float32),
      bits (depth == BitDepth::int16 ? 16 : 24), ditherState (0x9e3779b97f4a7c15ULL ^ ditherSeed)
{
    // xorshift never leaves zero.
    if (ditherState == 0)
        ditherState = 0x9e3779b97f4a7c15ULL;
    if (!makeFolderOf (target))
        throw AudioFileError (("cannot create the folder of " + name).toStdString());

    SF_INFO info{};
    info.samplerate = (int) std::lround (sampleRate);
    info.channels = channels;
    info.format = sndfileFormat (type, depth);
    if (type == OutputType::opus && info.samplerate != 8000 && info.samplerate != 12000 && info.samplerate != 16000 &&
        info.samplerate != 24000 && info.samplerate != 48000)
        throw AudioFileError (("cannot encode " + name + " as Opus at " + juce::String (info.samplerate) +
                               " Hz; Opus takes 8000, 12000, 16000, 24000 or 48000 Hz")
                                  .toStdString());
    if (!sf_format_check (&info))
        throw AudioFileError (
            ("cannot encode " + name + " as " + describeOutput (type, depth) + " at " + juce::String (info.samplerate) + " Hz")
                .toStdString());

    juce::String error;
    handle->file = openFile (temp.getFile(), SFM_WRITE, info, WhileOpen::deletable, error);
    if (handle->file == nullptr)
        throw AudioFileError (("cannot write " + name + ": " + error).toStdString());
    // The peak chunk carries a time stamp: equal renders must give equal files.
    sf_command (handle->file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (isLossy (type))
    {
        // libsndfile's scale runs the other way: 0 is the best quality, 1 the smallest file.
        double level = 1.0 - std::clamp (quality, 0.0, 10.0) / 10.0;
        if (type == OutputType::mp3)
        {
            int mode = mp3KbitPerSecond.has_value() ? SF_BITRATE_MODE_CONSTANT : SF_BITRATE_MODE_VARIABLE;
            sf_command (handle->file.get(), SFC_SET_BITRATE_MODE, &mode, sizeof (mode));
            // At a constant rate the library maps its level linearly onto its rates: 320 down to 32
            // kbit/s from 32 kHz, 160 to 8 below, 64 to 8 under 16 kHz; the encoder takes the nearest.
            if (mp3KbitPerSecond.has_value())
            {
                const double top = rate >= 32000 ? 320.0 : rate >= 16000 ? 160.0 : 64.0, bottom = rate >= 32000 ? 32.0 : 8.0;
                level = std::clamp ((top - *mp3KbitPerSecond) / (top - bottom), 0.0, 1.0);
            }
        }
        sf_command (handle->file.get(), SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level));
    }
    // Before the first frame: the compressed types write their tags with their header. A tag the
    // type cannot hold is left out, as the library's own interface decides.
    for (const auto& [kind, text] : tags)
        sf_set_string (handle->file.get(), kind, text.c_str());
}

AudioWriter::~AudioWriter() = default;

void AudioWriter::write (const juce::AudioBuffer<float>& source, int n, juce::AudioBuffer<float>* asWritten)
{
    const auto count = (size_t) n * (size_t) channels;
    sf_count_t written = 0;
    for (int ch = 0; ch < channels; ++ch)
        floatPeak = std::max (floatPeak, source.getMagnitude (ch, 0, n));
    if (quantise)
    {
        ints.resize (count);
        const double scale = std::ldexp (1.0, bits - 1);
        const int shift = 32 - bits;
        const float toFloat = (float) (1.0 / scale);
        TpdfDither dither (ditherState);
        for (int from = 0; from < n;)
        {
            const int to = from + std::min (n - from, runLeft);
            runLeft = to - from == runLeft ? runFrames : runLeft - (to - from);
            for (int ch = 0; ch < channels; ++ch)
            {
                const float* in = source.getReadPointer (ch);
                float* out = asWritten != nullptr ? asWritten->getWritePointer (ch) : nullptr;
                for (int i = from; i < to; ++i)
                {
                    // Drawn for every sample, so the dither that follows does not depend on the audio.
                    const double noise = dither.next();
                    // Digital silence stays silent, as a lead-in or a gap is meant to be; NaN cannot come
                    // out of a comparison-based clamp, so it is caught here too.
                    const double x = std::isnan (in[i]) || in[i] == 0.0f ? 0.0 : (double) in[i] * scale + noise;
                    const double limited = std::clamp (x, -scale, scale - 1.0);
                    // Only what rounding would have taken past the rails counts as clipped.
                    clipped += (x >= scale - 0.5 || x < -scale - 0.5) ? 1 : 0;
                    const int value = (int) std::lrint (limited);
                    ints[(size_t) i * (size_t) channels + (size_t) ch] = value * (1 << shift);
                    if (out != nullptr)
                        out[i] = (float) value * toFloat;
                }
            }
            from = to;
        }
        runLeft = runFrames; // the next write starts a run of its own
        written = sf_writef_int (handle->file.get(), ints.data(), n);
    }
    else
    {
        floats.resize (count);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = source.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
                floats[(size_t) i * (size_t) channels + (size_t) ch] = in[i];
            if (asWritten != nullptr && asWritten != &source)
                asWritten->copyFrom (ch, 0, source, ch, 0, n);
        }
        written = sf_writef_float (handle->file.get(), floats.data(), n);
    }
    if (written != n)
        throw AudioFileError (("cannot write " + name + ": " + oneLine (sf_strerror (handle->file.get()))).toStdString());
    framesWritten += n;
}

void AudioWriter::setDitherRuns (int frames, int firstRun)
{
    runFrames = std::max (1, frames);
    runLeft = std::clamp (firstRun, 1, runFrames);
}

void AudioWriter::finish()
{
    const auto closer = handle->file.get_deleter();
    if (closer.close (handle->file.release()) != 0)
        throw AudioFileError (("cannot finish " + name).toStdString());
    // libsndfile's close reports success even when the encoder's last pages were never written.
    if (const auto problem = checkWritten (temp.getFile(), framesWritten, channels, rate); problem.isNotEmpty())
        throw AudioFileError (("cannot finish " + name + ": the file written " + problem + " (is the disk full?)").toStdString());
    if (!temp.commit())
        throw AudioFileError (("cannot write " + name).toStdString());
}
