#include "RenderPlan.h"

#include "FileIdentity.h"

#include <algorithm>
#include <set>

namespace
{

/** The type an input keeps by default; types we cannot write become WAV. */
OutputType ownType (const juce::File& input) { return outputTypeForExtension (input.getFileExtension()).value_or (OutputType::wav); }

RenderJob planOne (const RenderOptions& options, const juce::File& input, bool intoFolder)
{
    const bool demo = input == juce::File();
    const auto stem = demo ? juce::String ("vantorel-demo") : input.getFileNameWithoutExtension();
    RenderJob job;
    job.input = input;

    if (intoFolder || options.output == juce::File())
    {
        job.type = options.type.value_or (demo ? OutputType::wav : ownType (input));
        const auto name = (intoFolder || demo ? stem : stem + "-vantorel") + extensionFor (job.type);
        job.output = intoFolder ? options.output.getChildFile (name)
                     : demo     ? juce::File::getCurrentWorkingDirectory().getChildFile (name)
                                : input.getSiblingFile (name);
    }
    else
    {
        job.output = options.output;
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

    job.depth =
        isLossy (job.type) && !options.bitDepth.has_value() ? BitDepth::float32 : options.bitDepth.value_or (defaultBitDepth (job.type));
    if (const auto problem = bitDepthProblem (job.type, job.depth); problem.isNotEmpty())
        throw UsageError ((problem + " ('" + job.output.getFileName() + "')").toStdString());
    if (!demo && (job.output == input || isSameFile (job.output, input)))
        throw UsageError (("the output would overwrite the input '" + input.getFullPathName() + "'; choose another -o").toStdString());
    return job;
}
} // namespace

std::vector<RenderJob> planRenders (const RenderOptions& options)
{
    const bool intoFolder =
        options.output != juce::File() && (options.inputs.size() > 1 || options.outputNamesFolder || options.output.isDirectory());
    std::vector<RenderJob> jobs;
    if (options.inputs.empty())
        jobs.push_back (planOne (options, {}, intoFolder));
    for (const auto& input : options.inputs)
        jobs.push_back (planOne (options, input, intoFolder));

    if (options.quality.has_value() && std::none_of (jobs.begin(), jobs.end(), [] (const RenderJob& job) { return isLossy (job.type); }))
        throw UsageError ("--quality is for Ogg Vorbis, Opus and MP3 outputs; no output here is one");

    std::set<juce::String> inputs, outputs;
    for (const auto& job : jobs)
        inputs.insert (job.input.getFullPathName());
    for (const auto& job : jobs)
    {
        if (!outputs.insert (job.output.getFullPathName()).second)
            throw UsageError (("two inputs would both write '" + job.output.getFullPathName() + "'").toStdString());
        const auto isInput = [&] (const RenderJob& other) { return other.input != juce::File() && isSameFile (job.output, other.input); };
        if (inputs.count (job.output.getFullPathName()) != 0 || std::any_of (jobs.begin(), jobs.end(), isInput))
            throw UsageError (("the output '" + job.output.getFullPathName() + "' is also an input").toStdString());
    }
    return jobs;
}
