#pragma once

// One LV2 plug-in instance as a plain host runs it: every port connected, the features the
// common plug-in frameworks demand, control values set by port or by patch:Set message.

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/** Maps URIs to small integers for the plug-ins (urid:map and urid:unmap). Single-threaded. */
class UridMap
{
public:
    std::uint32_t map (const char* uri);
    const char* unmap (std::uint32_t urid) const;

private:
    std::vector<std::string> uris;
};

class Lv2Instance
{
public:
    /** A control setting: a port symbol, or the URI (or last path/fragment part) of a patch parameter. */
    using Setting = std::pair<std::string, float>;

    /** Instantiates and activates the plug-in; throws std::runtime_error with the reason if it cannot. */
    Lv2Instance (LilvWorld& world, const LilvPlugin& plugin, UridMap& urids, double sampleRate, int blockLength,
                 const std::vector<Setting>& settings);
    ~Lv2Instance();

    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    /** Audio channels in and out: 1 or 2. */
    int channels() const { return (int) outputs.size(); }

    /** Runs one block of `blockLength` frames; a mono plug-in reads only `left`. */
    void run (const float* left, const float* right);

    const float* output (int channel) const { return outputs[(size_t) channel].data(); }

    /** Settings that matched neither a control port nor a patch parameter. */
    const std::vector<std::string>& unknownSettings() const { return unknown; }

private:
    void connectPorts (LilvWorld& world, const LilvPlugin& plugin, const std::vector<Setting>& settings);
    void queuePatchSets (LilvWorld& world, const LilvPlugin& plugin, const std::vector<Setting>& settings);
    void resetAtomPorts();

    UridMap& urids;
    int blockLength;
    float rate;
    std::uint32_t sequenceUrid = 0, chunkUrid = 0;
    LilvInstance* instance = nullptr;

    LV2_URID_Map mapData{};
    LV2_URID_Unmap unmapData{};
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureData;
    std::vector<const LV2_Feature*> features;

    std::vector<std::uint32_t> audioInputs; ///< port indices, connected per block
    std::vector<std::vector<float>> outputs;
    std::vector<float> silence, sink;
    std::vector<float> controls; ///< one value per port index
    std::vector<std::vector<std::uint64_t>> atomInputs, atomOutputs;
    std::vector<std::uint8_t> pendingPatch; ///< serialised events for the first block
    std::vector<std::string> unknown;
};
