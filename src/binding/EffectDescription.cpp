/*
 * Tells the host what the plug-in is and which channel formats it runs in. GetEffectDescriptions
 * makes a temporary processor, lets describePlugIn question it, then adds the filled descriptor
 * and the package details to the collection. describePlugIn tries the pairs of input and output
 * formats and calls describeComponent for those that pass. The field indices used there come from
 * JuceAlgorithmContext, so the description and the processing callback agree on where each pointer
 * lies.
 */
#include "EffectDescription.h"

#include "AlgorithmContext.h"
#include "JuceAAX_GUI.h"
#include "JuceAAX_Processor.h"
#include "StemFormats.h"
#include "aax/AaxLibrary.h"

// The framework's helper that makes the processor through createPluginFilter for a wrapper type.
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <memory>

namespace aaxbinding
{
namespace
{
    // The upper 16 bits of the category hold its group: 0x00020001 gives 2 and counts as a meter,
    // a plain parameter's 0 does not.
    bool isMeter (const juce::AudioProcessorParameter& param) { return (((unsigned) param.getCategory() & 0xffff0000u) >> 16) == 2; }
} // namespace

void describeComponent (aax::IComponentDescriptor& component, const juce::AudioProcessor::BusesLayout& layout,
                        const juce::AudioProcessor& processor)
{
    const auto input = layout.getMainInputChannelSet();
    const auto output = layout.getMainOutputChannelSet();

    // Each index is the field's place in JuceAlgorithmContext. Reordering that struct moves the
    // indices with it, but a new field also needs a registration here.
    component.AddAudioIn (field::inputChannels);
    component.AddAudioOut (field::outputChannels);
    component.AddAudioBufferLength (field::bufferSize);
    component.AddDataInPort (field::bypass, sizeof (int32_t));
    // The sizes given for these two private fields are the ones ResetFieldData checks before it
    // writes the instance reference and the prepared flag.
    component.AddPrivateData (field::pluginInstance, sizeof (PluginInstanceInfo));
    component.AddPrivateData (field::preparedFlag, sizeof (int32_t));
    // The host allows no gaps between context fields: absent meters and side chain keep their places.
    component.AddPrivateData (field::meterTapBuffers, sizeof (uintptr_t));
    component.AddPrivateData (field::sideChainBuffers, sizeof (uintptr_t));

    auto* properties = component.NewPropertyMap();
    if (properties != nullptr)
    {
        properties->AddProperty (aax::property::manufacturerID, (aax::PropertyValue) JucePlugin_AAXManufacturerCode);
        properties->AddProperty (aax::property::productID, (aax::PropertyValue) JucePlugin_AAXProductId);
        properties->AddProperty (aax::property::canBypass, 1);
        properties->AddProperty (aax::property::inputStemFormat, (aax::PropertyValue) stemFormatForChannelSet (input));
        properties->AddProperty (aax::property::outputStemFormat, (aax::PropertyValue) stemFormatForChannelSet (output));
        // The IDs depend on the main input and output formats, so each component carries its own
        // pair; the last argument chooses between the real-time and the AudioSuite ID.
        properties->AddProperty (aax::property::plugInIDNative, processor.getAAXPluginIDForMainBusConfig (input, output, false));
        properties->AddProperty (aax::property::plugInIDAudioSuite, processor.getAAXPluginIDForMainBusConfig (input, output, true));
        properties->AddProperty (aax::property::multiMonoSupport, 1);
    }

    component.AddProcessProc_Native (&JuceAAX_Processor::algorithmCallback, properties);
}

void describePlugIn (aax::IEffectDescriptor& descriptor, juce::AudioProcessor& processor, const aax::IFeatureInfo* stemFormatInfo)
{
    auto names = processor.getAlternateDisplayNames();
    // Both inserts go to the front, so the order becomes description, name, alternates. Duplicates
    // are then removed with case respected and the first one kept: equal description and name are
    // added once.
    names.insert (0, JucePlugin_Name);
    names.insert (0, JucePlugin_Desc);
    names.removeDuplicates (false);
    for (const auto& name : names)
        descriptor.AddName (name.toRawUTF8());

    descriptor.AddCategory (VANTOREL_AAX_CATEGORY);

    // This layer describes no meters; the processor offers none.
    for (const auto* param : processor.getParameters())
        jassertquiet (!isMeter (*param));

    // Both procedures are passed as untyped pointers; the tag beside each one tells the host which
    // kind of object it creates.
    descriptor.AddProcPtr (reinterpret_cast<void*> (&JuceAAX_GUI::Create), aax::procPtr::createEffectGUI);
    descriptor.AddProcPtr (reinterpret_cast<void*> (&JuceAAX_Processor::Create), aax::procPtr::createEffectParameters);

    const bool hasInputs = processor.getBusCount (true) > 0;
    const bool hasOutputs = processor.getBusCount (false) > 0;
    // A side without buses still gets one pass, with the format "none". Otherwise the loop would
    // not run at all and a processor without inputs would end up with no components.
    const auto numIns = hasInputs ? mainFormats.size() : 1;
    const auto numOuts = hasOutputs ? mainFormats.size() : 1;

    for (size_t inIdx = 0; inIdx < numIns; ++inIdx)
    {
        const auto inFormat = hasInputs ? mainFormats[inIdx] : aax::stem::none;
        for (size_t outIdx = 0; outIdx < numOuts; ++outIdx)
        {
            const auto outFormat = hasOutputs ? mainFormats[outIdx] : aax::stem::none;
            if (!hostSupportsStemFormat (inFormat, stemFormatInfo) || !hostSupportsStemFormat (outFormat, stemFormatInfo))
                continue;

            juce::AudioProcessor::BusesLayout layout;
            if (!JuceAAX_Processor::fullBusesLayoutFromMainLayout (processor, channelSetFromStemFormat (inFormat),
                                                                   channelSetFromStemFormat (outFormat), layout))
                continue;

            if (auto* component = descriptor.NewComponentDescriptor())
            {
                describeComponent (*component, layout, processor);
                descriptor.AddComponent (component);
            }
        }
    }
}
} // namespace aaxbinding

aax::Result GetEffectDescriptions (aax::ICollection* collection)
{
    // Declared first so that it is destroyed last: the framework stays initialised for as long as
    // the temporary processor exists.
    const juce::ScopedJuceInitialiser_GUI libraryInitialiser;

    std::unique_ptr<const aax::IFeatureInfo> stemFormatInfo;
    if (const auto* host = collection->DescriptionHost())
        stemFormatInfo.reset (host->AcquireFeatureProperties (aax::clientFeatureStemFormat));

    auto* descriptor = collection->NewDescriptor();
    if (descriptor == nullptr)
        return aax::result::nullObject;

    {
        // The processor is needed only while it is being described, and it is gone before the
        // effect is added to the collection.
        const auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);
        aaxbinding::describePlugIn (*descriptor, *processor, stemFormatInfo.get());
    }

    collection->AddEffect (JUCE_STRINGIFY (JucePlugin_AAXIdentifier), descriptor);
    collection->SetManufacturerName (JucePlugin_Manufacturer);
    collection->AddPackageName (JucePlugin_Desc);
    collection->AddPackageName (JucePlugin_Name);
    collection->SetPackageVersion (JucePlugin_VersionCode);
    return aax::result::success;
}
