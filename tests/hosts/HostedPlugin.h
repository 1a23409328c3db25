#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace vantorel::hosts
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

enum class PluginFormat
{
    vst3,
    lv2
};

const char* formatName (PluginFormat format);

/** The formats this platform's hosts load: Windows hosts have no LV2. */
#if JUCE_PLUGINHOST_LV2
constexpr std::array<PluginFormat, 2> hostedFormats{PluginFormat::vst3, PluginFormat::lv2};
#else
constexpr std::array<PluginFormat, 1> hostedFormats{PluginFormat::vst3};
#endif

constexpr int numParameters = 16;

/** The plug-in's parameter identifiers in its own order. */
constexpr std::array<const char*, numParameters> parameterIds{"dbEnable", "dbInput",  "dbShape",  "dbAttack", "dbRelease", "dbOutput",
                                                              "dbPin_01", "dbPin_02", "dbPin_03", "dbPin_04", "dbPin_05",  "dbPin_06",
                                                              "dbPin_07", "dbPin_08", "dbPin_09", "dbPin_10"};

/** The built plug-in loaded through JUCE's own hosting code, prepared for stereo at 48 kHz in
    512-frame blocks unless told otherwise. The format manager outlives the instance, which may
    rely on it. */
class HostedPlugin
{
public:
    explicit HostedPlugin (PluginFormat format, double rate = sampleRate, int maximumBlockSize = blockSize);
    ~HostedPlugin();

    bool isLoaded() const noexcept { return instance != nullptr; }
    const juce::String& getError() const noexcept { return error; }
    juce::AudioPluginInstance& get() { return *instance; }

    /** The plug-in's own parameters in the order the host lists them, without the ones the format
        wrapper adds (bypass, program). */
    std::vector<juce::AudioProcessorParameter*> listedParameters();

    /** The plug-in's own parameters in the plug-in's order: as listed for VST3; found by identifier
        for LV2, whose parameters form an unordered set that the host lists by URI. Missing ones
        are left out. */
    std::vector<juce::AudioProcessorParameter*> parameters();

    /** Lets one block of silence carry queued edits to the plug-in and its answers back, as the
        next audio callback of a host would. */
    void settle();

    /** Processes `audio` in place, `blockSize` frames at a time, as a host's audio callback would. */
    void process (juce::AudioBuffer<float>& audio);

private:
    PluginFormat format;
    juce::AudioPluginFormatManager formatManager;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};
} // namespace vantorel::hosts
