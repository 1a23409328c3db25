/*
 * Drives the built plug-in module as a host would at run time. Registration goes once through a
 * RecordingCollection, and the procedures and components recorded there are what everything later
 * uses. HostedInstance creates and initialises an effect through the registered procedure, with a
 * controller and automation object that record what it reports. AlgorithmRunner lays out a context
 * from the component's fields, passes on packets posted to the controller and calls the processing
 * procedure directly.
 */
#include "RuntimeHost.h"

#include "AaxModule.h"

#include <cstring>
#include <stdexcept>

namespace aaxtest
{
aax::Result RecordingController::GetSampleRate (double* rate) const
{
    *rate = sampleRate;
    return aax::result::success;
}

aax::Result RecordingController::GetInputStemFormat (aax::StemFormat* format) const
{
    *format = stemFormat;
    return aax::result::success;
}

// Answers from the same member as the input format, so both sides have equal channel counts.
aax::Result RecordingController::GetOutputStemFormat (aax::StemFormat* format) const
{
    *format = stemFormat;
    return aax::result::success;
}

aax::Result RecordingController::GetIsAudioSuite (bool* isAudioSuite) const
{
    *isAudioSuite = false;
    return aax::result::success;
}

aax::Result RecordingController::SetSignalLatency (int32_t samples)
{
    // The optional stays empty until this call, so a test can tell a reported latency of 0 from
    // none reported.
    latency = samples;
    return aax::result::success;
}

aax::Result RecordingController::PostPacket (aax::FieldIndex field, const void* data, uint32_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    // Copies the bytes, so the sender's buffer may go away; an earlier packet for the field is
    // lost.
    packets[field] = std::vector<char> (bytes, bytes + size);
    return aax::result::success;
}

aax::Result RecordingAutomation::PostSetValueRequest (const char* paramID, double value)
{
    const std::lock_guard<std::mutex> guard (lock);
    requests.emplace_back (paramID, value);
    return aax::result::success;
}

std::vector<std::pair<std::string, double>> RecordingAutomation::reports() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // The copy is made under the lock, so callers can walk it while other threads go on posting.
    return requests;
}

void RecordingAutomation::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    requests.clear();
}

//==============================================================================
aax::CreateEffectParametersProc DescribedPlugIn::createParameters() const
{
    // Needs a completed registration, since effect() dereferences the recorded pointer; at()
    // throws if the kind was never registered.
    return reinterpret_cast<aax::CreateEffectParametersProc> (effect().procedures.at (aax::procPtr::createEffectParameters));
}

aax::CreateEffectGUIProc DescribedPlugIn::createGUI() const
{
    return reinterpret_cast<aax::CreateEffectGUIProc> (effect().procedures.at (aax::procPtr::createEffectGUI));
}

const RecordingComponent& DescribedPlugIn::component (aax::StemFormat format) const
{
    // Matches on the input format alone and takes the first hit. A component without that property
    // yields -1.
    for (const auto* c : effect().components)
        if (c->property (aax::property::inputStemFormat) == (aax::PropertyValue) format)
            return *c;
    throw std::runtime_error ("no component for the format");
}

const DescribedPlugIn& describedPlugIn()
{
    // A function-local static is initialised once, even when several threads arrive together.
    static const auto described = []
    {
        // On the heap so the collection never moves: recorded effects and components refer to its
        // log.
        auto plugIn = std::make_unique<DescribedPlugIn>();
        auto& module = builtModule();
        // If the module reports an error, result stays at unexpected and no effect is recorded.
        if (module.error().empty())
            plugIn->result = module.registerPlugin (&plugIn->collection);
        return plugIn;
    }();
    return *described;
}

//==============================================================================
HostedInstance::HostedInstance (aax::StemFormat format, double sampleRate) : controller (format, sampleRate)
{
    // The first call fetches the creation procedure, the second runs it.
    effect = describedPlugIn().createParameters()();
    // The result is stored for the test to check, as the constructor does not stop on failure.
    initResult = effect->Initialize (&controller, &automation);
}

HostedInstance::~HostedInstance()
{
    // Runs before the members are destroyed, so the controller and automation still exist while
    // the effect shuts down.
    effect->Uninitialize();
    delete effect;
}

std::vector<char> HostedInstance::chunk (aax::TypeId type) const
{
    uint32_t size = 0;
    // The size request must come first and on the same thread, because the state chunk's data is
    // refused without it.
    if (effect->GetChunkSize (type, &size) != aax::result::success)
        return {};
    std::vector<char> bytes (size);
    aax::Chunk chunk{type, 0, (int32_t) size, bytes.data()};
    if (effect->GetChunk (type, &chunk) != aax::result::success)
        return {};
    // The chunk's size goes in as the capacity and is read back as the length in use.
    bytes.resize ((size_t) chunk.size);
    return bytes;
}

aax::Result HostedInstance::deliver (aax::TypeId type, std::vector<char> bytes)
{
    const aax::Chunk chunk{type, 0, (int32_t) bytes.size(), bytes.data()};
    return effect->SetChunk (type, &chunk);
}

double HostedInstance::value (const std::string& id) const
{
    // Lies outside the normalised range 0 to 1, so a call that writes nothing shows up in
    // comparisons.
    double v = -1.0;
    effect->GetParameterNormalizedValue (id.c_str(), &v);
    return v;
}

//==============================================================================
AlgorithmRunner::AlgorithmRunner (const RecordingComponent& componentToRun, HostedInstance& hosted, int numChannels, int maxFrames)
    : component (componentToRun), instance (hosted), inputs ((size_t) numChannels, std::vector<float> ((size_t) maxFrames)),
      outputs ((size_t) numChannels, std::vector<float> ((size_t) maxFrames))
{
    for (size_t ch = 0; ch < inputs.size(); ++ch)
    {
        // These addresses stay valid because the channel buffers are never resized after
        // construction.
        inputPointers.push_back (inputs[ch].data());
        outputPointers.push_back (outputs[ch].data());
    }

    // Fields are numbered from 0 without gaps; each holds one pointer.
    context.assign (component.fields.size(), nullptr);
    for (const auto& [field, kindAndSize] : component.fields)
    {
        const auto& [kind, size] = kindAndSize;
        // at() enforces the numbering: fields 0, 1 and 3 give three slots, and index 3 throws.
        auto& slot = context.at ((size_t) field);
        if (kind == "AddAudioIn")
            slot = inputPointers.data();
        else if (kind == "AddAudioOut")
            slot = outputPointers.data();
        else if (kind == "AddAudioBufferLength")
            slot = &bufferSize;
        else if (kind == "AddDataInPort")
            slot = &ports[field];
        else if (kind == "AddPrivateData")
        {
            auto& block = privateData[field];
            // Counts in max_align_t units for alignment and adds one to cover the remainder. With
            // a 16-byte unit, 40 bytes give 40 / 16 + 1 = 3 units, or 48 bytes; size 0 still gives
            // one unit.
            block.resize ((size_t) size / sizeof (std::max_align_t) + 1);
            // Lets the instance set up its private block before the first run.
            instance.effect->ResetFieldData (field, block.data(), (uint32_t) size);
            slot = block.data();
        }
    }
}

std::vector<std::vector<float>> AlgorithmRunner::run (const std::vector<std::vector<float>>& input)
{
    // The first channel sets the length, which must not exceed maxFrames: the copy below does not
    // check it.
    const auto frames = input.at (0).size();
    for (size_t ch = 0; ch < inputs.size(); ++ch)
        std::copy (input.at (ch).begin(), input.at (ch).end(), inputs[ch].begin());
    bufferSize = (int32_t) frames;

    // Packets posted since the last call reach their ports first.
    for (auto& [field, value] : ports)
    {
        const auto posted = instance.controller.packets.find (field);
        // Packets of another size are skipped and the port keeps its previous value, initially 0.
        if (posted != instance.controller.packets.end() && posted->second.size() == sizeof (int32_t))
            std::memcpy (&value, posted->second.data(), sizeof (int32_t));
    }

    // The procedure takes a begin and end pointer over contexts; here the range holds one.
    void* const instances[] = {context.data()};
    component.process (instances, instances + 1);

    std::vector<std::vector<float>> result;
    // Cut to this block's length, as the buffers hold maxFrames samples and the rest may be left
    // from a longer block.
    for (const auto& out : outputs)
        result.emplace_back (out.begin(), out.begin() + (std::ptrdiff_t) frames);
    return result;
}
} // namespace aaxtest
