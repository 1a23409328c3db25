#pragma once

#include "aax/DescriptionInterfaces.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace aaxtest
{
/** One call the plug-in made on a host object, with its values. */
struct Call
{
    std::string op;       // "AddProperty", "AddName", ...
    std::string text;     // string argument, if any
    int64_t a = 0, b = 0; // numeric arguments, if any
};

/** Every call on every host object, in order. */
struct CallLog
{
    std::vector<Call> calls;
    /** Runs before each call is recorded; a test may throw from it to play a failing host. */
    std::function<void (const std::string& op)> onCall;

    void add (std::string op, std::string text = {}, int64_t a = 0, int64_t b = 0)
    {
        if (onCall)
            onCall (op);
        calls.push_back ({std::move (op), std::move (text), a, b});
    }
};

class RecordingPropertyMap : public aax::IPropertyMap
{
public:
    explicit RecordingPropertyMap (CallLog* logTo) : log (logTo) {}
    aax::Result AddProperty (aax::PropertyId id, aax::PropertyValue value) override;
    bool GetProperty (aax::PropertyId id, aax::PropertyValue* value) const override;

    std::vector<std::pair<aax::PropertyId, aax::PropertyValue>> properties;

private:
    CallLog* log;
};

class RecordingComponent : public aax::IComponentDescriptor
{
public:
    explicit RecordingComponent (CallLog& logTo) : log (logTo) {}
    aax::Result AddAudioIn (aax::FieldIndex field) override;
    aax::Result AddAudioOut (aax::FieldIndex field) override;
    aax::Result AddAudioBufferLength (aax::FieldIndex field) override;
    aax::Result AddDataInPort (aax::FieldIndex field, uint32_t packetSize) override;
    aax::Result AddPrivateData (aax::FieldIndex field, int32_t dataSize) override;
    aax::IPropertyMap* NewPropertyMap() override;
    aax::Result AddProcessProc_Native (aax::ProcessProc process, aax::IPropertyMap* properties) override;

    /** Registered fields by index: kind ("AudioIn", "PrivateData", ...) and size. */
    std::map<aax::FieldIndex, std::pair<std::string, int64_t>> fields;
    std::vector<std::unique_ptr<RecordingPropertyMap>> propertyMaps;
    aax::ProcessProc process = nullptr;
    const RecordingPropertyMap* processProperties = nullptr;

    /** The value of a property in the map given with the processing procedure. */
    aax::PropertyValue property (aax::PropertyId id) const;

private:
    aax::Result addField (const char* op, aax::FieldIndex field, int64_t size);
    CallLog& log;
};

class RecordingEffect : public aax::IEffectDescriptor
{
public:
    explicit RecordingEffect (CallLog& logTo) : log (logTo) {}
    aax::Result AddName (const char* name) override;
    aax::Result AddCategory (uint32_t category) override;
    aax::Result AddProcPtr (void* procedure, int32_t kind) override;
    aax::IComponentDescriptor* NewComponentDescriptor() override;
    aax::Result AddComponent (aax::IComponentDescriptor* component) override;

    std::vector<std::string> names;
    std::map<int32_t, void*> procedures;
    std::vector<std::unique_ptr<RecordingComponent>> madeComponents;
    std::vector<const RecordingComponent*> components; // added ones, in order

private:
    CallLog& log;
};

/** A description host that reports stem-format support per format. */
class StemFormatHost : public aax::IDescriptionHost
{
public:
    aax::SupportLevel level = aax::SupportLevel::byProperty;
    std::map<aax::StemFormat, aax::SupportLevel> formats;

    const aax::IFeatureInfo* AcquireFeatureProperties (aax::TypeId feature) const override;
};

class RecordingCollection : public aax::ICollection
{
public:
    aax::IDescriptionHost* DescriptionHost() override;
    aax::IEffectDescriptor* NewDescriptor() override;
    aax::Result AddEffect (const char* effectID, aax::IEffectDescriptor* descriptor) override;
    aax::Result SetManufacturerName (const char* name) override;
    aax::Result AddPackageName (const char* name) override;
    aax::Result SetPackageVersion (uint32_t version) override;

    /** Host set-up. */
    aax::IDescriptionHost* descriptionHost = nullptr;
    bool givesDescriptor = true;
    CallLog log;
    std::vector<std::unique_ptr<RecordingEffect>> descriptors;
    const RecordingEffect* effect = nullptr; // the one added
    std::string effectID;
};
} // namespace aaxtest
