/*
 * Turns the command's options into a list of jobs and refuses, with a UsageError, whatever could
 * not be written or would destroy a file. planRenders decides between a folder and a single file,
 * and planOne gives each input its type, path and bit depth. checkDestinations runs last, because
 * it compares the complete list of inputs, outputs and side files with one another. Nothing is
 * written here, so a refused run leaves the disk as it was.
 */
#include "RenderPlan.h"

#include "FileIdentity.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace
{

/** The type an input keeps by default; types we cannot write become WAV. */
OutputType ownType (const juce::File& input) { return outputTypeForExtension (input.getFileExtension()).value_or (OutputType::wav); }

juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

/** A file the run writes beside the audio, and the name it wants. */
struct SideFile
{
    const char* option;
    // An empty File when the option was not given; the checks pass over it.
    juce::File file;
    const char* extension; ///< required, or nullptr for any name that is no audio file
};

// Also takes extensions listed here by hand, so that a name such as take.CAF counts as audio
// whether or not a render can write that type.
bool hasAudioExtension (const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();
    return outputTypeForExtension (ext).has_value() || ext == ".aifc" || ext == ".oga" || ext == ".w64" || ext == ".rf64" || ext == ".caf";
}

/** Every file the run writes against every file it reads or writes, before anything is touched:
    a side file that is an input or an output, or two outputs that are one file where the folder
    ignores case, would lose one of them. */
void checkDestinations (const RenderOptions& options, const std::vector<RenderJob>& jobs,
                        const std::function<bool (const juce::File&)>& foldsCaseIn)
{
    // Remembers the answer for each folder, so foldsCaseIn is asked once per folder however many
    // files share it.
    std::map<juce::String, bool> folding;
    const auto foldsIn = [&] (const juce::File& file)
    {
        const auto folder = file.getParentDirectory().getFullPathName();
        const auto known = folding.find (folder);
        return known != folding.end() ? known->second : (folding[folder] = foldsCaseIn (file.getParentDirectory()));
    };

    std::set<juce::String> inputs;
    for (const auto& job : jobs)
        inputs.insert (job.input.getFullPathName());
    std::map<juce::String, const RenderJob*> byName; // outputs by folder and name in lower case
    for (const auto& job : jobs)
    {
        // planOne compares an output with its own input only; this compares it with every job's.
        // Given song.wav and song-vantorel.wav without -o, the first would write over the second.
        // The set finds equal paths, isSameFile finds one file under two spellings.
        const auto isInput = [&] (const RenderJob& other) { return other.input != juce::File() && isSameFile (job.output, other.input); };
        if (inputs.count (job.output.getFullPathName()) != 0 || std::any_of (jobs.begin(), jobs.end(), isInput))
            throw UsageError (("the output " + quoted (job.output) + " is also an input").toStdString());
        const auto key = job.output.getFullPathName().toLowerCase();
        // A taken key leaves the first job in the map and `added` false. The pointers stay valid
        // because `jobs` does not change during the check.
        const auto [seen, added] = byName.emplace (key, &job);
        if (added)
            continue;
        // For example a/song.wav and b/song.wav, both sent into one folder.
        if (seen->second->output == job.output)
            throw UsageError (
                ("the inputs " + quoted (seen->second->input) + " and " + quoted (job.input) + " would both write " + quoted (job.output))
                    .toStdString());
        // Song.wav and song.wav share a key but may stand side by side where the folder tells case
        // apart, so only a folder that ignores case makes this an error.
        if (foldsIn (job.output))
            throw UsageError (("the outputs " + quoted (seen->second->output) + " and " + quoted (job.output) +
                               " differ only in case, which their folder ignores: they would be one file")
                                  .toStdString());
    }

    const SideFile sides[] = {{"--report", options.report, ".json"},
                              {"--save-state", options.saveState, nullptr},
                              {"--curve", options.curvePng, ".png"},
                              {"--editor-png", options.editorPng, ".png"}};
    for (size_t i = 0; i < std::size (sides); ++i)
    {
        const auto& side = sides[i];
        if (side.file == juce::File())
            continue;
        const auto named = juce::String (side.option) + " " + quoted (side.file);
        // Found out now, not after the render, when the file cannot be put in its place.
        if (side.file.isDirectory())
            throw UsageError ((named + " is a folder; it wants a file name").toStdString());
        // Whether names that differ only in case count as one file, asked of the side file's own
        // folder.
        const bool fold = foldsIn (side.file);
        for (const auto& job : jobs)
        {
            if (job.input != juce::File() && isSameDestination (side.file, job.input, fold))
                throw UsageError ((named + " would overwrite the input " + quoted (job.input)).toStdString());
            if (isSameDestination (side.file, job.output, fold))
                throw UsageError ((named + " is also the output " + quoted (job.output)).toStdString());
        }
        // Looks only at earlier entries, so each pair is compared once and the message names the
        // options in table order.
        for (size_t j = 0; j < i; ++j)
            if (sides[j].file != juce::File() && isSameDestination (side.file, sides[j].file, fold))
                throw UsageError (
                    (juce::String (sides[j].option) + " " + quoted (sides[j].file) + " and " + named + " are one file").toStdString());
        // An audio name is nearly always an input the option swallowed for want of its own value.
        if (hasAudioExtension (side.file))
            throw UsageError (
                (named + " has an audio file's name; did the option take an input? " + side.option + " wants a " +
                 (side.extension != nullptr ? juce::String (side.extension) + " name" : juce::String ("name that is no audio file")))
                    .toStdString());
        // Comes after the audio check on purpose: `--report song.wav` should be asked whether it
        // swallowed an input, not merely told to use .json.
        if (side.extension != nullptr && !side.file.hasFileExtension (side.extension))
            throw UsageError ((named + ": " + side.option + " wants a " + side.extension + " name").toStdString());
    }
}

// Plans a single job. Without -o, song.flac becomes song-vantorel.flac beside it; into a folder it
// becomes song.flac there; the demo becomes vantorel-demo.wav in the working directory.
RenderJob planOne (const RenderOptions& options, const juce::File& input, bool intoFolder)
{
    // An empty File as input stands for the built-in demo throughout the plan and the render.
    const bool demo = input == juce::File();
    const auto stem = demo ? juce::String ("vantorel-demo") : input.getFileNameWithoutExtension();
    RenderJob job;
    job.input = input;

    if (intoFolder || options.output == juce::File())
    {
        job.type = options.type.value_or (demo ? OutputType::wav : ownType (input));
        // The suffix keeps an output beside its input from landing on the input itself. A folder
        // of outputs needs none, and the check further down refuses the folder the input is
        // already in.
        const auto name = (intoFolder || demo ? stem : stem + "-vantorel") + extensionFor (job.type);
        job.output = intoFolder ? options.output.getChildFile (name)
                     : demo     ? juce::File::getCurrentWorkingDirectory().getChildFile (name)
                                : input.getSiblingFile (name);
    }
    else
    {
        job.output = options.output;
        // With a named output file the extension decides the type; --type may only agree with it.
        const auto type = outputTypeForExtension (job.output.getFileExtension());
        if (!type.has_value())
            throw UsageError (("cannot tell the output type of '" + job.output.getFileName() +
                               "' from its extension (.wav, .aiff, .flac, .ogg, .opus or .mp3)")
                                  .toStdString());
        if (options.type.has_value() && *options.type != *type)
            throw UsageError (
                ("--type " + extensionFor (*options.type).substring (1) + " does not match the output '" + job.output.getFileName() + "'")
                    .toStdString());
        job.type = *type;
    }

    if (!isWritable (job.type))
        throw UsageError (
            ("this build writes no " + extensionFor (job.type).substring (1).toUpperCase() + " files ('" + job.output.getFileName() + "')")
                .toStdString());
    // A lossy type without --bit-depth is fed float samples. A depth that was asked for is kept
    // even for a lossy type, so that bitDepthProblem can judge it.
    job.depth =
        isLossy (job.type) && !options.bitDepth.has_value() ? BitDepth::float32 : options.bitDepth.value_or (defaultBitDepth (job.type));
    // When this is set, `depth` is only a provisional value: renderPass replaces it once the input
    // is open.
    job.depthFromInput = !demo && !options.bitDepth.has_value() && !isLossy (job.type);
    if (const auto problem = bitDepthProblem (job.type, job.depth); problem.isNotEmpty())
        throw UsageError ((problem + " ('" + job.output.getFileName() + "')").toStdString());
    // The plain comparison catches the same path; isSameFile catches the same file reached by
    // another one, such as a link.
    if (!demo && (job.output == input || isSameFile (job.output, input)))
        throw UsageError (("the output would overwrite the input '" + input.getFullPathName() + "'; choose another -o").toStdString());
    // A target reads each input twice; a pipe would be used up by the first pass and fail the second.
    std::error_code error;
    // JUCE hands out UTF-8, which u8path reads as such on every platform. The queries take an
    // error code, so a path that cannot be examined does not throw here, and a missing file or a
    // folder is not refused as a pipe.
    const auto path = std::filesystem::u8path (input.getFullPathName().toStdString());
    if (!demo && options.targetLufs.has_value() && std::filesystem::exists (path, error) && !std::filesystem::is_directory (path, error) &&
        !std::filesystem::is_regular_file (path, error))
        throw UsageError (("--target-lufs reads each input twice (a first pass measures it, a second writes it), and '" +
                           input.getFullPathName() + "' is a pipe or device that can be read only once; save it to a file first")
                              .toStdString());
    return job;
}
} // namespace

std::vector<RenderJob> planRenders (const RenderOptions& options, const std::function<bool (const juce::File&)>& foldsCaseIn)
{
    // Without -o this is false even for several inputs, and each output goes beside its own input.
    const bool intoFolder =
        options.output != juce::File() && (options.inputs.size() > 1 || options.outputNamesFolder || options.output.isDirectory());
    // A folder is what several inputs go into; a file name there would become a folder of that name.
    if (options.inputs.size() > 1 && !options.outputNamesFolder && !options.output.isDirectory() && hasAudioExtension (options.output))
        throw UsageError (("several inputs go into a folder, and '" + options.output.getFileName() +
                           "' names an audio file; give a folder, e.g. -o " + options.output.getFileNameWithoutExtension() + "/")
                              .toStdString());
    std::vector<RenderJob> jobs;
    // Asked only for a side file (the curve, the settings), the run renders no demo nobody asked for.
    const bool sideFilesOnly = options.inputs.empty() && options.output == juce::File() && options.report == juce::File() &&
                               options.editorPng == juce::File() && !options.targetLufs.has_value() &&
                               (options.curvePng != juce::File() || options.saveState != juce::File());
    // The empty braces ask planOne for the demo. With side files only, the list stays empty and
    // the side files are still checked against each other.
    if (options.inputs.empty() && !sideFilesOnly)
        jobs.push_back (planOne (options, {}, intoFolder));
    for (const auto& input : options.inputs)
        jobs.push_back (planOne (options, input, intoFolder));

    // One MP3 among the outputs is enough. none_of is true for an empty list, so the option is
    // also refused when only side files are made.
    if (options.mp3Bitrate.has_value() &&
        std::none_of (jobs.begin(), jobs.end(), [] (const RenderJob& job) { return job.type == OutputType::mp3; }))
        throw UsageError ("--mp3-bitrate is for MP3 outputs; no output here is one");
    if (options.quality.has_value() && std::none_of (jobs.begin(), jobs.end(), [] (const RenderJob& job) { return isLossy (job.type); }))
        throw UsageError ("--quality is for Ogg Vorbis, Opus and MP3 outputs; no output here is one");

    checkDestinations (options, jobs, foldsCaseIn);
    return jobs;
}
