#pragma once

#include "AlgorithmContext.h"
#include "aax/EffectParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace aaxbinding
{
/** Serves the host's effect-parameters interface for one processor instance: the processor's
    parameters plus a master bypass, the state blob as chunk 'juce', and the audio callback. */
class JuceAAX_Processor : public aax::EffectParameters, private juce::AudioProcessorListener
{
public:
    /** Type of the chunk that carries the processor's state blob. */
    static constexpr aax::TypeId juceChunkType = aax::fourCC ("juce");

    JuceAAX_Processor();
    ~JuceAAX_Processor() override;

    /** The creation procedure the description registers. */
    static aax::IEffectParameters* Create();

    aax::Result Uninitialize() override;

    aax::Result GetParameterNormalizedValue (const char* paramID, double* value) const override;
    aax::Result SetParameterNormalizedValue (const char* paramID, double value) override;
    aax::Result UpdateParameterNormalizedValue (const char* paramID, double value) override;

    aax::Result GetNumberOfChunks (int32_t* count) const override;
    aax::Result GetChunkIDFromIndex (int32_t index, aax::TypeId* chunkID) const override;
    aax::Result GetChunkSize (aax::TypeId chunkID, uint32_t* size) const override;
    aax::Result GetChunk (aax::TypeId chunkID, aax::Chunk* chunk) const override;
    aax::Result SetChunk (aax::TypeId chunkID, const aax::Chunk* chunk) override;

    aax::Result ResetFieldData (aax::FieldIndex field, void* data, uint32_t size) const override;

    juce::AudioProcessor& getPluginInstance() const noexcept { return *pluginInstance; }

    /** The processing procedure the description registers. */
    static void algorithmCallback (void* const instancesBegin[], const void* instancesEnd);

    /** A complete bus layout with these main formats that the processor accepts, if there is one. */
    static bool fullBusesLayoutFromMainLayout (const juce::AudioProcessor& processor, const juce::AudioChannelSet& mainInput,
                                               const juce::AudioChannelSet& mainOutput, juce::AudioProcessor::BusesLayout& fullLayout);

protected:
    aax::Result EffectInit() override;

private:
    void process (const float* const* inputs, float* const* outputs, int numFrames, bool bypass);
    aax::Result preparePlugin();
    void addAudioProcessorParameters();
    juce::AudioProcessorParameter* getParameterFromID (const char* paramID) const noexcept;
    const char* getAAXParamIDFromJuceIndex (int index) const noexcept;
    void setAudioProcessorParameter (const char* paramID, double value);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    static constexpr int maxBufferSize = 1024;

    std::unique_ptr<juce::AudioProcessor> pluginInstance;
    std::unique_ptr<juce::AudioParameterBool> ownedBypassParameter;
    std::vector<juce::AudioProcessorParameter*> hostParameters; // in host order, bypass last
    std::vector<juce::String> hostParameterIDs;
    juce::MidiBuffer midiBuffer;
    double sampleRate = 44100.0;
    int32_t libraryChunkCount = 0;
    bool isPrepared = false;
    const uint64_t serial; // tells this instance's per-thread chunk data from that of earlier ones
    // Set while a host value is passed to the processor, so it is not reported back to the host.
    juce::ThreadLocalValue<bool> inParameterChangedCallback;
};
} // namespace aaxbinding
