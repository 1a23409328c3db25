/*
 * Loads the plug-in under test through JUCE's hosting classes, lists its parameters in a fixed
 * order and runs audio through it. Construction picks a format, finds exactly one plug-in, creates
 * it and prepares it; a failure at any of these steps leaves no instance and, up to the search, a
 * text saying why. The parameter and processing methods use the instance unchecked, so callers
 * first ask whether it loaded. Parameter edits reach the plug-in with a processed block, which is
 * why a silent one serves to flush them.
 */
#include "HostedPlugin.h"

namespace vantorel::hosts
{
const char* formatName (PluginFormat format) { return format == PluginFormat::vst3 ? "VST3" : "LV2"; }

namespace
{
#if JUCE_PLUGINHOST_LV2
    /** A bundle other than `bundle` in the folders the framework searches whose manifest names `uri`. */
    juce::File otherBundleWithUri (juce::LV2PluginFormat& lv2, const juce::File& bundle, const juce::String& uri)
    {
        // Link targets are compared, so a symbolic link to the built bundle does not count as
        // another one. The angle brackets make the match exact: a longer URI that begins with ours
        // is passed over. When nothing matches, the returned File is empty and does not exist.
        const auto folders = lv2.getDefaultLocationsToSearch();
        for (int i = 0; i < folders.getNumPaths(); ++i)
            for (const auto& candidate : folders[i].findChildFiles (juce::File::findDirectories, false, "*.lv2"))
                if (candidate.getLinkedTarget() != bundle.getLinkedTarget() &&
                    candidate.getChildFile ("manifest.ttl").loadFileAsString().contains ("<" + uri + ">"))
                    return candidate;
        return {};
    }
#endif

    // Sets `identifier` to what the format searches by: a bundle path for VST3, a URI for LV2. A
    // null result means no host; `problem` then holds the reason, or stays empty if the build has
    // no LV2 hosting.
    std::unique_ptr<juce::AudioPluginFormat> makeFormat (PluginFormat format, juce::String& identifier, juce::String& problem)
    {
        if (format == PluginFormat::vst3)
        {
            // An installed copy instead of the built one, for the installer's check.
            identifier = juce::SystemStats::getEnvironmentVariable ("VANTOREL_TEST_VST3", VANTOREL_TEST_VST3_BUNDLE);
            return std::make_unique<juce::VST3PluginFormat>();
        }

#if JUCE_PLUGINHOST_LV2
        // LV2 plug-ins are found by URI; the built bundle's folder joins the framework's own list.
        // Another bundle with our URI in that list would answer instead, and lilv would mix the
        // two (the plug-in from one, its editor's binary from the other): refuse to test then.
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();
        const juce::File bundle (VANTOREL_TEST_LV2_BUNDLE);
        if (const auto other = otherBundleWithUri (*lv2, bundle, VANTOREL_TEST_LV2_URI); other.exists())
        {
            problem = "another bundle with the URI " + juce::String (VANTOREL_TEST_LV2_URI) + " would answer for " +
                      bundle.getFullPathName() + ": " + other.getFullPathName() + " (an installed package? dpkg --purge vantorel)";
            return {};
        }
        // The search path names folders that contain bundles, hence the parent and not the bundle
        // itself.
        lv2->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
        identifier = VANTOREL_TEST_LV2_URI;
        return lv2;
#else
        juce::ignoreUnused (problem);
        return {};
#endif
    }
} // namespace

HostedPlugin::HostedPlugin (PluginFormat formatToLoad, double rate, int maximumBlockSize) : format (formatToLoad)
{
    juce::String identifier, problem;
    auto pluginFormat = makeFormat (format, identifier, problem);

    if (pluginFormat == nullptr)
    {
        error = problem.isNotEmpty() ? problem : juce::String ("no ") + formatName (format) + " host in this build";
        return;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    // The search comes before the next line gives the format away: the manager owns it from then
    // on and `pluginFormat` is null.
    pluginFormat->findAllTypesForFile (types, identifier);
    formatManager.addFormat (pluginFormat.release());

    // Several matches are refused like none, since taking the first could test a different
    // plug-in.
    if (types.size() != 1)
    {
        error = "expected one plug-in in " + identifier + ", found " + juce::String (types.size());
        return;
    }

    // On failure this returns null and fills `error`, so the preparation below is skipped.
    instance = formatManager.createPluginInstance (*types[0], rate, maximumBlockSize, error);

    if (instance != nullptr)
        instance->prepareToPlay (rate, maximumBlockSize);
}

// The instance is null after a failed load. Otherwise its resources are released here, while it
// and the format manager still exist.
HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
        instance->releaseResources();
}

std::vector<juce::AudioProcessorParameter*> HostedPlugin::listedParameters()
{
    std::vector<juce::AudioProcessorParameter*> result;

    // Wrapper parameters are told apart by the host's bypass pointer and by the name "Program", so
    // a parameter of the plug-in's own with that name would be dropped too. Without a bypass
    // parameter the pointer is null and excludes nothing.
    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter() && parameter->getName (64) != "Program")
            result.push_back (parameter);

    return result;
}

std::vector<juce::AudioProcessorParameter*> HostedPlugin::parameters()
{
    const auto listed = listedParameters();

    if (format == PluginFormat::vst3)
        return listed;

    std::vector<juce::AudioProcessorParameter*> result;

    // The outer loop over identifiers sets the order of the result, whatever order the host lists.
    // A missing identifier moves the later ones up: without dbInput, dbShape would sit at index 1.
    // Callers therefore check for sixteen entries before they index.
    for (const auto* id : parameterIds)
    {
        for (auto* parameter : listed)
        {
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            {
                // The colon ties the match to the whole last part of the identifier, so one that
                // merely ends in the same letters does not pass.
                if (withId->getParameterID().endsWith (juce::String (":") + id))
                {
                    result.push_back (parameter);
                    break;
                }
            }
        }
    }

    return result;
}

void HostedPlugin::settle()
{
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    process (silence);
}

void HostedPlugin::process (juce::AudioBuffer<float>& audio)
{
    // JUCE processes in place, so one buffer must hold the larger of the input and output channel
    // counts.
    const auto numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto frames = juce::jmin (blockSize, audio.getNumSamples() - start);
        // The last block may be shorter: 1100 frames run as 512, 512 and 76. The final argument
        // lets the smaller size reuse the memory already allocated.
        block.setSize (numChannels, frames, false, false, true);
        // Channels that `audio` does not have must go in silent and not carry the previous block's
        // output.
        block.clear();

        for (int ch = 0; ch < juce::jmin (numChannels, audio.getNumChannels()); ++ch)
            block.copyFrom (ch, 0, audio, ch, start, frames);

        instance->processBlock (block, midi);
        midi.clear();

        // Output channels beyond those of `audio` are dropped.
        for (int ch = 0; ch < juce::jmin (numChannels, audio.getNumChannels()); ++ch)
            audio.copyFrom (ch, start, block, ch, 0, frames);
    }
}
} // namespace vantorel::hosts
