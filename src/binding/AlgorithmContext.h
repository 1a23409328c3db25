#pragma once

#include "aax/AaxDefs.h"

#include <cstddef>

namespace aaxbinding
{
class JuceAAX_Processor;

/** What the instance field of the algorithm context points to. */
struct PluginInstanceInfo
{
    JuceAAX_Processor& parameters;
};

/** The algorithm context the host fills for every processing call: one pointer per field, in the
    order the component descriptor registers them. */
struct JuceAlgorithmContext
{
    float** inputChannels;
    float** outputChannels;
    int32_t* bufferSize;
    int32_t* bypass;
    PluginInstanceInfo* pluginInstance;
    int32_t* isPrepared;
    float** meterTapBuffers;   // placeholder: no meters
    int32_t* sideChainBuffers; // placeholder: no side chain
};

namespace field
{
    constexpr aax::FieldIndex index (size_t offset) { return (aax::FieldIndex) (offset / sizeof (void*)); }

    constexpr aax::FieldIndex inputChannels = index (offsetof (JuceAlgorithmContext, inputChannels));
    constexpr aax::FieldIndex outputChannels = index (offsetof (JuceAlgorithmContext, outputChannels));
    constexpr aax::FieldIndex bufferSize = index (offsetof (JuceAlgorithmContext, bufferSize));
    constexpr aax::FieldIndex bypass = index (offsetof (JuceAlgorithmContext, bypass));
    constexpr aax::FieldIndex pluginInstance = index (offsetof (JuceAlgorithmContext, pluginInstance));
    constexpr aax::FieldIndex preparedFlag = index (offsetof (JuceAlgorithmContext, isPrepared));
    constexpr aax::FieldIndex meterTapBuffers = index (offsetof (JuceAlgorithmContext, meterTapBuffers));
    constexpr aax::FieldIndex sideChainBuffers = index (offsetof (JuceAlgorithmContext, sideChainBuffers));
} // namespace field

static_assert (sizeof (JuceAlgorithmContext) == 8 * sizeof (void*), "the host lays fields out one pointer apart");
} // namespace aaxbinding
