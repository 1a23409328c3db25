/*
 * Plays the host side of plug-in registration for tests: the objects take the plug-in's calls,
 * note them in a shared log and keep the arguments for later inspection. RecordingCollection owns
 * the log and the effects it makes; an effect owns its components, and a component its property
 * maps, all writing to that log by reference. The collection must therefore outlive, and stay at
 * the same address as, everything made from it. Recording methods log first and act second, so an
 * exception thrown from onCall leaves the object unchanged.
 */
#include "RecordingHost.h"

#include <algorithm>

namespace aaxtest
{
aax::Result RecordingPropertyMap::AddProperty (aax::PropertyId id, aax::PropertyValue value)
{
    // Maps built by FeatureInfo have no log, because the host fills those itself and they are not
    // calls by the plug-in.
    if (log != nullptr)
        log->add ("AddProperty", {}, id, value);
    // Duplicates are kept in call order; GetProperty then finds the earliest one.
    properties.emplace_back (id, value);
    return aax::result::success;
}

// Leaves *value untouched when the id is absent, which RecordingComponent::property relies on for
// its default.
bool RecordingPropertyMap::GetProperty (aax::PropertyId id, aax::PropertyValue* value) const
{
    const auto found = std::find_if (properties.begin(), properties.end(), [id] (const auto& p) { return p.first == id; });
    if (found == properties.end())
        return false;
    *value = found->second;
    return true;
}

//==============================================================================
aax::Result RecordingComponent::addField (const char* op, aax::FieldIndex field, int64_t size)
{
    log.add (op, {}, field, size);
    // The host allows each context field once.
    const auto [_, fresh] = fields.emplace (field, std::make_pair (std::string (op), size));
    // A repeated index keeps its first registration: AddAudioIn (0) followed by AddAudioOut (0)
    // returns invalidArgument and field 0 stays "AddAudioIn", though both calls are in the log.
    return fresh ? aax::result::success : aax::result::invalidArgument;
}

aax::Result RecordingComponent::AddAudioIn (aax::FieldIndex field) { return addField ("AddAudioIn", field, 0); }
aax::Result RecordingComponent::AddAudioOut (aax::FieldIndex field) { return addField ("AddAudioOut", field, 0); }
aax::Result RecordingComponent::AddAudioBufferLength (aax::FieldIndex field) { return addField ("AddAudioBufferLength", field, 0); }
aax::Result RecordingComponent::AddDataInPort (aax::FieldIndex field, uint32_t size) { return addField ("AddDataInPort", field, size); }
aax::Result RecordingComponent::AddPrivateData (aax::FieldIndex field, int32_t size) { return addField ("AddPrivateData", field, size); }

aax::IPropertyMap* RecordingComponent::NewPropertyMap()
{
    log.add ("NewPropertyMap");
    // Held through unique_ptr so the raw pointer returned stays valid when the vector grows.
    propertyMaps.push_back (std::make_unique<RecordingPropertyMap> (&log));
    return propertyMaps.back().get();
}

aax::Result RecordingComponent::AddProcessProc_Native (aax::ProcessProc proc, aax::IPropertyMap* properties)
{
    log.add ("AddProcessProc_Native");
    process = proc;
    // A null map, or one of another class, becomes null here and gives nullObject below; both
    // members are overwritten even then.
    processProperties = dynamic_cast<const RecordingPropertyMap*> (properties);
    return proc != nullptr && processProperties != nullptr ? aax::result::success : aax::result::nullObject;
}

aax::PropertyValue RecordingComponent::property (aax::PropertyId id) const
{
    // -1 stands for "not set" and also covers a component without a processing map.
    aax::PropertyValue value = -1;
    if (processProperties != nullptr)
        processProperties->GetProperty (id, &value);
    return value;
}

//==============================================================================
aax::Result RecordingEffect::AddName (const char* name)
{
    log.add ("AddName", name);
    names.emplace_back (name);
    return aax::result::success;
}

aax::Result RecordingEffect::AddCategory (uint32_t category)
{
    log.add ("AddCategory", {}, category);
    return aax::result::success;
}

aax::Result RecordingEffect::AddProcPtr (void* procedure, int32_t kind)
{
    log.add ("AddProcPtr", {}, kind);
    // A second procedure of the same kind replaces the first.
    procedures[kind] = procedure;
    return aax::result::success;
}

aax::IComponentDescriptor* RecordingEffect::NewComponentDescriptor()
{
    log.add ("NewComponentDescriptor");
    madeComponents.push_back (std::make_unique<RecordingComponent> (log));
    return madeComponents.back().get();
}

aax::Result RecordingEffect::AddComponent (aax::IComponentDescriptor* component)
{
    log.add ("AddComponent");
    // Non-owning: madeComponents holds the object, while this list shows which ones were added.
    components.push_back (dynamic_cast<const RecordingComponent*> (component));
    return aax::result::success;
}

//==============================================================================
namespace
{
    // Reads the host's settings at the time of each call through a reference, so the
    // StemFormatHost must outlive it.
    class FeatureInfo : public aax::IFeatureInfo
    {
    public:
        explicit FeatureInfo (const StemFormatHost& hostToUse) : host (hostToUse) {}

        aax::Result SupportLevel (aax::SupportLevel& level) const override
        {
            level = host.level;
            return aax::result::success;
        }

        const aax::IPropertyMap* AcquireProperties() const override
        {
            auto map = std::make_unique<RecordingPropertyMap> (nullptr);
            // The format serves as the property id and its support level as the value.
            for (const auto& [format, level] : host.formats)
                map->AddProperty ((aax::PropertyId) format, (aax::PropertyValue) level);
            // Ownership leaves with the raw pointer; nothing here deletes the map.
            return map.release();
        }

    private:
        const StemFormatHost& host;
    };
} // namespace

const aax::IFeatureInfo* StemFormatHost::AcquireFeatureProperties (aax::TypeId feature) const
{
    // Each matching request makes a new object that this host does not keep; other features get
    // null.
    return feature == aax::clientFeatureStemFormat ? new FeatureInfo (*this) : nullptr;
}

//==============================================================================
aax::IDescriptionHost* RecordingCollection::DescriptionHost()
{
    log.add ("DescriptionHost");
    return descriptionHost;
}

aax::IEffectDescriptor* RecordingCollection::NewDescriptor()
{
    log.add ("NewDescriptor");
    // A test clears the flag to play a host that cannot supply a descriptor; the request is logged
    // all the same.
    if (!givesDescriptor)
        return nullptr;
    descriptors.push_back (std::make_unique<RecordingEffect> (log));
    return descriptors.back().get();
}

aax::Result RecordingCollection::AddEffect (const char* id, aax::IEffectDescriptor* descriptor)
{
    log.add ("AddEffect", id);
    effectID = id;
    // Holds just the latest effect added, which DescribedPlugIn::effect dereferences.
    effect = dynamic_cast<const RecordingEffect*> (descriptor);
    return aax::result::success;
}

aax::Result RecordingCollection::SetManufacturerName (const char* name)
{
    log.add ("SetManufacturerName", name);
    return aax::result::success;
}

aax::Result RecordingCollection::AddPackageName (const char* name)
{
    log.add ("AddPackageName", name);
    return aax::result::success;
}

aax::Result RecordingCollection::SetPackageVersion (uint32_t version)
{
    log.add ("SetPackageVersion", {}, version);
    return aax::result::success;
}
} // namespace aaxtest
