#pragma once

#include "ParameterManager.h"

#include <utility>
#include <vector>

namespace aax
{
/** The library's base of an effect-parameters object: the parameter record, the library's own
    chunk of parameter values, and parameter-driven packets to the algorithm. */
class EffectParameters : public IEffectParameters
{
public:
    /** ID of the host's master bypass parameter. */
    static constexpr const char* masterBypassID = "MasterBypassID";
    /** ID of the parameter that receives the host's preview-mode notification. */
    static constexpr const char* previewID = "PreviewID";
    static constexpr TypeId previewNotification = fourCC ("Prvw");

    EffectParameters();
    ~EffectParameters() override;

    Result Initialize (IController* controller, IAutomationDelegate* automation) override;
    Result Uninitialize() override;

    Result GetNumberOfParameters (int32_t* count) const override;
    Result GetParameterID (int32_t index, const char** paramID) const override;
    Result GetParameterName (const char* paramID, char* name, int32_t capacity) const override;
    Result GetMasterBypassParameter (const char** paramID) const override;
    Result GetParameterNormalizedValue (const char* paramID, double* value) const override;
    Result SetParameterNormalizedValue (const char* paramID, double value) override;
    Result UpdateParameterNormalizedValue (const char* paramID, double value) override;

    Result GetNumberOfChunks (int32_t* count) const override;
    Result GetChunkIDFromIndex (int32_t index, TypeId* chunkID) const override;
    Result GetChunkSize (TypeId chunkID, uint32_t* size) const override;
    Result GetChunk (TypeId chunkID, Chunk* chunk) const override;
    Result SetChunk (TypeId chunkID, const Chunk* chunk) override;

    Result ResetFieldData (FieldIndex field, void* data, uint32_t size) const override;
    Result GetCurveData (TypeId curveType, const float* values, uint32_t count, float* results) const override;
    Result NotificationReceived (TypeId type, const void* data, uint32_t size) override;

protected:
    /** Called by Initialize once the controller is known. */
    virtual Result EffectInit() { return result::success; }

    IController* Controller() const noexcept { return controller; }
    /** Sends the parameter's on/off state to `field` of the algorithm whenever the host updates it. */
    void RegisterPacket (const char* paramID, FieldIndex field);

    ParameterManager mParameterManager;

private:
    std::vector<char> libraryChunk() const;

    IController* controller = nullptr;
    std::vector<std::pair<std::string, FieldIndex>> packets;
};
} // namespace aax
