/*
 * Runs a JUCE processor behind the host's effect-parameter interface: set-up, parameters, state
 * and audio. EffectInit prepares the processor for the host's stem formats and then builds two
 * parallel lists, hostParameters and hostParameterIDs, which later lookups use. Values travel both
 * ways, and inParameterChangedCallback stops a change made for the host from being reported back
 * to it. State leaves in two steps, GetChunkSize and then GetChunk on the same thread, and returns
 * through SetChunk. Audio enters at algorithmCallback, which finds the instance through the
 * reference that ResetFieldData placed in the context.
 */
#include "JuceAAX_Processor.h"

#include "StemFormats.h"

// The framework's helper that makes the processor through createPluginFilter for a wrapper type.
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

namespace aaxbinding
{
namespace
{
    // Instances are told apart by a running number and not by address, so a new object at a reused
    // address cannot pick up a blob stored for an old one.
    std::atomic<uint64_t> nextSerial{1};

    /** State blobs made by size requests on this thread, by instance, until their data request. */
    std::unordered_map<uint64_t, juce::MemoryBlock>& pendingChunks()
    {
        // One map per thread needs no lock, but a blob can be fetched only on the thread that
        // asked for its size.
        thread_local std::unordered_map<uint64_t, juce::MemoryBlock> blocks;
        return blocks;
    }

    // Some control surfaces cannot cope with many steps.
    int32_t safeNumberOfSteps (const juce::AudioProcessorParameter& param) { return std::min (param.getNumSteps(), 2048); }
} // namespace

JuceAAX_Processor::JuceAAX_Processor()
    : pluginInstance (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX)), serial (nextSerial.fetch_add (1))
{
    inParameterChangedCallback = false;
    pluginInstance->addListener (this);
    // The library's count is kept because it doubles as the index of the processor's own chunk,
    // which follows the library's chunks.
    aax::EffectParameters::GetNumberOfChunks (&libraryChunkCount);
}

JuceAAX_Processor::~JuceAAX_Processor()
{
    pluginInstance->removeListener (this);
    pendingChunks().erase (serial);
}

aax::IEffectParameters* JuceAAX_Processor::Create() { return new JuceAAX_Processor(); }

aax::Result JuceAAX_Processor::EffectInit()
{
    // The rate has to be known before preparePlugin, which hands it to the processor. If the
    // formats are refused, initialisation ends here and no parameters are registered.
    Controller()->GetSampleRate (&sampleRate);
    const auto err = preparePlugin();
    if (err != aax::result::success)
        return err;
    addAudioProcessorParameters();
    return aax::result::success;
}

aax::Result JuceAAX_Processor::Uninitialize()
{
    // With both lists empty, lookups by ID or index find nothing from here on. They are cleared
    // together because entry i of one belongs to entry i of the other.
    hostParameters.clear();
    hostParameterIDs.clear();
    if (isPrepared)
    {
        isPrepared = false;
        pluginInstance->releaseResources();
    }
    return aax::EffectParameters::Uninitialize();
}

//==============================================================================
bool JuceAAX_Processor::fullBusesLayoutFromMainLayout (const juce::AudioProcessor& processor, const juce::AudioChannelSet& mainInput,
                                                       const juce::AudioChannelSet& mainOutput,
                                                       juce::AudioProcessor::BusesLayout& fullLayout)
{
    // Starting from the current layout keeps the number of buses; only their formats are replaced.
    auto layout = processor.getBusesLayout();
    // A side must have buses exactly when its main format is enabled: a processor without input
    // buses passes only with a disabled main input, and one with input buses fails with it.
    if (layout.inputBuses.isEmpty() != mainInput.isDisabled() || layout.outputBuses.isEmpty() != mainOutput.isDisabled())
        return false;

    // Main buses take the formats; any further bus stays off.
    for (int i = 0; i < layout.inputBuses.size(); ++i)
        layout.inputBuses.getReference (i) = i == 0 ? mainInput : juce::AudioChannelSet::disabled();
    for (int i = 0; i < layout.outputBuses.size(); ++i)
        layout.outputBuses.getReference (i) = i == 0 ? mainOutput : juce::AudioChannelSet::disabled();

    // The layout is only tested here, not applied, and fullLayout is written only on success, so a
    // caller's value survives a refusal.
    if (!processor.checkBusesLayoutSupported (layout))
        return false;
    fullLayout = layout;
    return true;
}

// Brings the processor into line with the host's formats and can be called repeatedly. If the
// layout is unchanged and the processor is already prepared, only the latency is reported again.
aax::Result JuceAAX_Processor::preparePlugin()
{
    auto& processor = getPluginInstance();
    aax::StemFormat inputFormat = aax::stem::none, outputFormat = aax::stem::none;
    Controller()->GetInputStemFormat (&inputFormat);
    Controller()->GetOutputStemFormat (&outputFormat);

    juce::AudioProcessor::BusesLayout layout;
    if (!fullBusesLayoutFromMainLayout (processor, channelSetFromStemFormat (inputFormat), channelSetFromStemFormat (outputFormat), layout))
    {
        if (isPrepared)
        {
            isPrepared = false;
            processor.releaseResources();
        }
        return aax::result::unimplemented;
    }

    if (layout != processor.getBusesLayout())
    {
        // Resources are released before the layout changes, because the processor sized them for
        // the old one; clearing isPrepared makes the block below prepare it afresh.
        if (isPrepared)
        {
            isPrepared = false;
            processor.releaseResources();
        }
        processor.setBusesLayout (layout);
    }

    if (!isPrepared)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, maxBufferSize);
        processor.prepareToPlay (sampleRate, maxBufferSize);
        isPrepared = true;
    }

    // Reported after preparation, since a processor may settle its latency in prepareToPlay, where
    // the sample rate is known.
    Controller()->SetSignalLatency (processor.getLatencySamples());
    return aax::result::success;
}

void JuceAAX_Processor::addAudioProcessorParameters()
{
    auto& processor = getPluginInstance();
    hostParameters.clear();
    hostParameterIDs.clear();

    for (auto* param : processor.getParameters())
    {
        hostParameters.push_back (param);
        // A parameter without a string ID goes by its index as text, so the one at index 3 gets
        // the ID "3".
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            hostParameterIDs.push_back (withID->paramID);
        else
            hostParameterIDs.push_back (juce::String (param->getParameterIndex()));
    }

    // The processor names no bypass of its own, so the host's master bypass is ours.
    auto* bypass = processor.getBypassParameter();
    if (bypass == nullptr)
    {
        // The object is made once and reused if the lists are rebuilt; its address is what marks
        // it as the wrapper's own parameter elsewhere.
        if (ownedBypassParameter == nullptr)
            ownedBypassParameter =
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID{masterBypassID, 1}, "Master Bypass", false);
        bypass = ownedBypassParameter.get();
        hostParameters.push_back (bypass);
        hostParameterIDs.push_back (masterBypassID);
    }

    for (size_t i = 0; i < hostParameters.size(); ++i)
    {
        const auto* param = hostParameters[i];
        const auto& id = hostParameterIDs[i];
        // Names are cut to 31 characters. The step limit matters for continuous parameters, whose
        // default step count in JUCE is 0x7fffffff and becomes 2048 here.
        mParameterManager.AddParameter (id.toStdString(), param->getName (31).toStdString(), param->getDefaultValue(),
                                        safeNumberOfSteps (*param), param->isAutomatable());
        if (param == bypass)
            RegisterPacket (id.toRawUTF8(), field::bypass);
    }
}

//==============================================================================
juce::AudioProcessorParameter* JuceAAX_Processor::getParameterFromID (const char* paramID) const noexcept
{
    if (paramID == nullptr)
        return nullptr;
    // Relies on both lists having the same length and order, since the index found in the IDs is
    // used in the parameters.
    for (size_t i = 0; i < hostParameters.size(); ++i)
        if (hostParameterIDs[i] == paramID)
            return hostParameters[i];
    return nullptr;
}

const char* JuceAAX_Processor::getAAXParamIDFromJuceIndex (int index) const noexcept
{
    // The owned bypass is skipped because it does not belong to the processor, so its index says
    // nothing about the processor's list. The returned pointer refers to the stored string and
    // holds only until the lists are cleared or rebuilt.
    for (size_t i = 0; i < hostParameters.size(); ++i)
        if (hostParameters[i] != ownedBypassParameter.get() && hostParameters[i]->getParameterIndex() == index)
            return hostParameterIDs[i].toRawUTF8();
    return nullptr;
}

void JuceAAX_Processor::setAudioProcessorParameter (const char* paramID, double value)
{
    // An ID that is not in the list is ignored without an error.
    auto* param = getParameterFromID (paramID);
    if (param == nullptr)
        return;
    const auto newValue = (float) value;
    // An unchanged value stops here, so listeners are not notified again when the host repeats a
    // value.
    if (newValue != param->getValue())
    {
        param->setValue (newValue);
        // The message below also reaches this object as a listener. With the flag set,
        // audioProcessorParameterChanged returns at once instead of sending the host its own
        // change.
        inParameterChangedCallback = true;
        param->sendValueChangedMessageToListeners (newValue);
        inParameterChangedCallback = false;
    }
}

aax::Result JuceAAX_Processor::GetParameterNormalizedValue (const char* paramID, double* value) const
{
    if (value == nullptr)
        return aax::result::nullObject;
    // An unknown ID reads as 0.0 and still reports success.
    const auto* param = getParameterFromID (paramID);
    *value = param != nullptr ? (double) param->getValue() : 0.0;
    return aax::result::success;
}

aax::Result JuceAAX_Processor::SetParameterNormalizedValue (const char* paramID, double value)
{
    // A NaN or an infinity from the host or a chunk is refused: the parameter keeps its value, on
    // both sides, and nothing non-finite can reach the audio thread.
    if (!std::isfinite (value))
        return aax::result::invalidArgument;
    // For example 1.2 becomes 1.0 and -0.1 becomes 0.0. The finite test must come first, because
    // clamp would let a NaN through.
    value = std::clamp (value, 0.0, 1.0); // normalised values: anything beyond is the nearest end
    aax::EffectParameters::SetParameterNormalizedValue (paramID, value);
    setAudioProcessorParameter (paramID, value);
    return aax::result::success;
}

aax::Result JuceAAX_Processor::UpdateParameterNormalizedValue (const char* paramID, double value)
{
    if (!std::isfinite (value))
        return aax::result::invalidArgument;
    value = std::clamp (value, 0.0, 1.0);
    const auto result = aax::EffectParameters::UpdateParameterNormalizedValue (paramID, value);
    // The processor follows only when the library accepted the value, so that a refusal leaves
    // both sides as they were.
    if (result == aax::result::success)
        setAudioProcessorParameter (paramID, value);
    return result;
}

void JuceAAX_Processor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    if (inParameterChangedCallback.get())
        return;
    // The base class's setter is named explicitly: the override in this class would write the
    // value into the processor that has just reported it.
    if (auto* paramID = getAAXParamIDFromJuceIndex (parameterIndex))
        aax::EffectParameters::SetParameterNormalizedValue (paramID, (double) newValue);
}

void JuceAAX_Processor::audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details)
{
    if (details.latencyChanged && Controller() != nullptr)
        Controller()->SetSignalLatency (processor->getLatencySamples());
}

void JuceAAX_Processor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    // Touch marks the start of a user's gesture on the control and Release in the matching end
    // callback closes it. Both look the parameter up in the same way, so an index found for one is
    // found for the other.
    if (auto* paramID = getAAXParamIDFromJuceIndex (parameterIndex))
        if (auto* parameter = mParameterManager.GetParameterByID (paramID))
            mParameterManager.Touch (*parameter);
}

void JuceAAX_Processor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (auto* paramID = getAAXParamIDFromJuceIndex (parameterIndex))
        if (auto* parameter = mParameterManager.GetParameterByID (paramID))
            mParameterManager.Release (*parameter);
}

//==============================================================================
aax::Result JuceAAX_Processor::GetNumberOfChunks (int32_t* count) const
{
    if (count == nullptr)
        return aax::result::nullObject;
    *count = libraryChunkCount + 1; // ours comes after the library's
    return aax::result::success;
}

aax::Result JuceAAX_Processor::GetChunkIDFromIndex (int32_t index, aax::TypeId* chunkID) const
{
    // If the library has one chunk, indices run from 0 to 1: index 0 goes to the library and index
    // 1 is the processor's state.
    if (index != libraryChunkCount)
        return aax::EffectParameters::GetChunkIDFromIndex (index, chunkID);
    if (chunkID == nullptr)
        return aax::result::nullObject;
    *chunkID = juceChunkType;
    return aax::result::success;
}

aax::Result JuceAAX_Processor::GetChunkSize (aax::TypeId chunkID, uint32_t* size) const
{
    if (chunkID != juceChunkType)
        return aax::EffectParameters::GetChunkSize (chunkID, size);
    if (size == nullptr)
        return aax::result::nullObject;

    // Creates the entry or reuses the one from an earlier request. The state is taken here and
    // kept, so the size reported and the data handed out later belong to the same blob even if a
    // parameter moves in between.
    auto& block = pendingChunks()[serial];
    block.reset();
    pluginInstance->getStateInformation (block);
    *size = (uint32_t) block.getSize();
    return aax::result::success;
}

aax::Result JuceAAX_Processor::GetChunk (aax::TypeId chunkID, aax::Chunk* chunk) const
{
    if (chunkID != juceChunkType)
        return aax::EffectParameters::GetChunk (chunkID, chunk);
    if (chunk == nullptr)
        return aax::result::nullObject;

    auto& pending = pendingChunks();
    const auto found = pending.find (serial);
    // No blob under this serial means that the size was not requested on this thread, or that the
    // data has already been fetched.
    if (found == pending.end())
        return aax::result::invalidThread;

    const auto& block = found->second;
    // The blob stays for a retry with a large enough buffer.
    if (chunk->data == nullptr || chunk->size < (int32_t) block.getSize())
        return aax::result::bufferTooSmall;

    // On entry the chunk's size is the room available, on return it is the length used. Erasing
    // the entry comes last, because block refers to memory inside it.
    std::memcpy (chunk->data, block.getData(), block.getSize());
    chunk->id = juceChunkType;
    chunk->size = (int32_t) block.getSize();
    pending.erase (found);
    return aax::result::success;
}

aax::Result JuceAAX_Processor::SetChunk (aax::TypeId chunkID, const aax::Chunk* chunk)
{
    if (chunkID != juceChunkType)
        return aax::EffectParameters::SetChunk (chunkID, chunk);
    // A null pointer is accepted together with size 0, which passes an empty state on to the
    // processor.
    if (chunk == nullptr || chunk->size < 0 || (chunk->data == nullptr && chunk->size != 0))
        return aax::result::nullObject;

    // The state has to be set before the loop, which reads the values back from the parameters.
    // Since each value already equals the processor's, the loop updates the library's side without
    // setting the parameter again.
    pluginInstance->setStateInformation (chunk->data, chunk->size);

    // Tell the host the values the blob set. The master bypass is the host's own and stays.
    for (size_t i = 0; i < hostParameters.size(); ++i)
        if (hostParameters[i] != ownedBypassParameter.get())
            SetParameterNormalizedValue (hostParameterIDs[i].toRawUTF8(), hostParameters[i]->getValue());
    return aax::result::success;
}

//==============================================================================
aax::Result JuceAAX_Processor::ResetFieldData (aax::FieldIndex fieldIndex, void* data, uint32_t size) const
{
    if (fieldIndex == field::pluginInstance)
    {
        if (data == nullptr || size < sizeof (PluginInstanceInfo))
            return aax::result::invalidArgument;
        // Built in place because the host owns the memory. It holds only a reference, so no
        // destructor is needed. The cast is required because this method is const while the audio
        // callback calls the non-const process.
        new (data) PluginInstanceInfo{const_cast<JuceAAX_Processor&> (*this)};
        return aax::result::success;
    }
    if (fieldIndex == field::preparedFlag)
    {
        if (data == nullptr || size < sizeof (int32_t))
            return aax::result::invalidArgument;
        const int32_t prepared = isPrepared ? 1 : 0;
        std::memcpy (data, &prepared, sizeof (prepared));
        return aax::result::success;
    }
    return aax::EffectParameters::ResetFieldData (fieldIndex, data, size);
}

void JuceAAX_Processor::algorithmCallback (void* const instancesBegin[], const void* instancesEnd)
{
    // The array holds one context pointer per instance and instancesEnd points just past the last,
    // so three contexts lead to three process calls, each on the processor its own context names.
    for (auto iter = instancesBegin; iter < instancesEnd; ++iter)
    {
        auto& context = *static_cast<JuceAlgorithmContext*> (*iter);
        context.pluginInstance->parameters.process (context.inputChannels, context.outputChannels, *context.bufferSize,
                                                    *context.bypass != 0);
    }
}

void JuceAAX_Processor::process (const float* const* inputs, float* const* outputs, int numFrames, bool bypass)
{
    auto& processor = getPluginInstance();
    const auto numIns = processor.getTotalNumInputChannels();
    const auto numOuts = processor.getTotalNumOutputChannels();

    // The processor works in place on the output channels.
    for (int ch = 0; ch < numOuts; ++ch)
    {
        // With one input and two outputs, channel 0 receives the input and channel 1 is silenced,
        // so that old buffer contents are not processed. The copy is skipped when the host passes
        // the same memory for both.
        if (ch < numIns)
        {
            if (outputs[ch] != inputs[ch])
                std::memcpy (outputs[ch], inputs[ch], (size_t) numFrames * sizeof (float));
        }
        else
        {
            std::memset (outputs[ch], 0, (size_t) numFrames * sizeof (float));
        }
    }

    if (numOuts == 0 || numFrames <= 0)
        return;

    // The buffer refers to the host's output channels without copying them, so what the processor
    // writes is already in place when this returns.
    juce::AudioBuffer<float> buffer (outputs, numOuts, numFrames);
    midiBuffer.clear();

    // A processor with its own bypass parameter still runs processBlock and acts on that parameter
    // itself, which the host sets like any other. Only without one does the context's flag choose
    // the bypassed call.
    if (bypass && processor.getBypassParameter() == nullptr)
        processor.processBlockBypassed (buffer, midiBuffer);
    else
        processor.processBlock (buffer, midiBuffer);
}
} // namespace aaxbinding
