#pragma once

// What the host offers a plug-in while it describes itself. The host owns every object it hands
// out, except feature information and its property map, which the caller deletes.

#include "AaxDefs.h"

namespace aax
{
class IPropertyMap
{
public:
    virtual ~IPropertyMap() = default;
    virtual Result AddProperty (PropertyId id, PropertyValue value) = 0;
    /** True when the map holds `id`; its value goes to `value`. */
    virtual bool GetProperty (PropertyId id, PropertyValue* value) const = 0;
};

class IFeatureInfo
{
public:
    virtual ~IFeatureInfo() = default;
    virtual Result SupportLevel (aax::SupportLevel& level) const = 0;
    /** Per-item support levels, keyed by the item (a stem format); null when there are none. */
    virtual const IPropertyMap* AcquireProperties() const = 0;
};

class IDescriptionHost
{
public:
    virtual ~IDescriptionHost() = default;
    /** Null when the host gives no information on the feature. */
    virtual const IFeatureInfo* AcquireFeatureProperties (TypeId feature) const = 0;
};

class IComponentDescriptor
{
public:
    virtual ~IComponentDescriptor() = default;
    virtual Result AddAudioIn (FieldIndex field) = 0;
    virtual Result AddAudioOut (FieldIndex field) = 0;
    virtual Result AddAudioBufferLength (FieldIndex field) = 0;
    virtual Result AddDataInPort (FieldIndex field, uint32_t packetSize) = 0;
    virtual Result AddPrivateData (FieldIndex field, int32_t dataSize) = 0;
    virtual IPropertyMap* NewPropertyMap() = 0;
    virtual Result AddProcessProc_Native (ProcessProc process, IPropertyMap* properties) = 0;
};

class IEffectDescriptor
{
public:
    virtual ~IEffectDescriptor() = default;
    virtual Result AddName (const char* name) = 0;
    virtual Result AddCategory (uint32_t category) = 0;
    virtual Result AddProcPtr (void* procedure, int32_t kind) = 0;
    virtual IComponentDescriptor* NewComponentDescriptor() = 0;
    virtual Result AddComponent (IComponentDescriptor* component) = 0;
};

class ICollection
{
public:
    virtual ~ICollection() = default;
    /** Null when the host gives no description interface. */
    virtual IDescriptionHost* DescriptionHost() = 0;
    virtual IEffectDescriptor* NewDescriptor() = 0;
    virtual Result AddEffect (const char* effectID, IEffectDescriptor* descriptor) = 0;
    virtual Result SetManufacturerName (const char* name) = 0;
    virtual Result AddPackageName (const char* name) = 0;
    virtual Result SetPackageVersion (uint32_t version) = 0;
};
} // namespace aax
