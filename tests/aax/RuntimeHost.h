#pragma once

#include "RecordingHost.h"
#include "aax/RuntimeInterfaces.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace aaxtest
{
/** The host's services for one instance, recording what the plug-in tells it. */
class RecordingController : public aax::IController
{
public:
    RecordingController (aax::StemFormat format, double rate) : stemFormat (format), sampleRate (rate) {}

    aax::Result GetSampleRate (double* rate) const override;
    aax::Result GetInputStemFormat (aax::StemFormat* format) const override;
    aax::Result GetOutputStemFormat (aax::StemFormat* format) const override;
    aax::Result GetIsAudioSuite (bool* isAudioSuite) const override;
    aax::Result SetSignalLatency (int32_t samples) override;
    aax::Result PostPacket (aax::FieldIndex field, const void* data, uint32_t size) override;

    std::optional<int32_t> latency;
    /** The last packet posted to each field. */
    std::map<aax::FieldIndex, std::vector<char>> packets;

private:
    aax::StemFormat stemFormat;
    double sampleRate;
};

/** The host's automation: records every value the plug-in reports. */
class RecordingAutomation : public aax::IAutomationDelegate
{
public:
    aax::Result PostSetValueRequest (const char* paramID, double value) override;
    aax::Result PostTouchRequest (const char*) override { return aax::result::success; }
    aax::Result PostReleaseRequest (const char*) override { return aax::result::success; }

    std::vector<std::pair<std::string, double>> reports() const;
    void clear();

private:
    mutable std::mutex lock; // reports may come from several host threads
    std::vector<std::pair<std::string, double>> requests;
};

/** The plug-in as the host sees it after registration: the described effect and its procedures. */
struct DescribedPlugIn
{
    RecordingCollection collection;
    aax::Result result = aax::result::unexpected;

    const RecordingEffect& effect() const { return *collection.effect; }
    aax::CreateEffectParametersProc createParameters() const;
    aax::CreateEffectGUIProc createGUI() const;
    const RecordingComponent& component (aax::StemFormat format) const;
};

/** Registration of the built module through a plain recording host, done once per test binary. */
const DescribedPlugIn& describedPlugIn();

/** One instance made and initialised the way a host does it. */
struct HostedInstance
{
    HostedInstance (aax::StemFormat format = aax::stem::stereo, double sampleRate = 48000.0);
    ~HostedInstance();

    RecordingController controller;
    RecordingAutomation automation;
    aax::IEffectParameters* effect = nullptr;
    aax::Result initResult = aax::result::unexpected;

    std::vector<char> chunk (aax::TypeId type) const;
    aax::Result deliver (aax::TypeId type, std::vector<char> bytes);
    double value (const std::string& id) const;
};

/** Runs the registered processing procedure on an instance, with a context laid out from the
    fields the component registered. */
class AlgorithmRunner
{
public:
    AlgorithmRunner (const RecordingComponent& component, HostedInstance& instance, int numChannels, int maxFrames);

    /** Processes `input` (channels of equal length) into separate output buffers. */
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input);

private:
    const RecordingComponent& component;
    HostedInstance& instance;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> inputPointers, outputPointers;
    int32_t bufferSize = 0;
    std::map<aax::FieldIndex, std::vector<std::max_align_t>> privateData;
    std::map<aax::FieldIndex, int32_t> ports;
    std::vector<void*> context;
};
} // namespace aaxtest
