#pragma once

// Run-time dealings between the host and one plug-in instance: the host's services (controller,
// automation, view container) and the objects the plug-in's creation procedures return.

#include "AaxDefs.h"

namespace aax
{
/** The host's services for one instance. */
class IController
{
public:
    virtual ~IController() = default;
    virtual Result GetSampleRate (double* sampleRate) const = 0;
    virtual Result GetInputStemFormat (StemFormat* format) const = 0;
    virtual Result GetOutputStemFormat (StemFormat* format) const = 0;
    virtual Result GetIsAudioSuite (bool* isAudioSuite) const = 0;
    virtual Result SetSignalLatency (int32_t samples) = 0;
    /** Data for an input port of the algorithm, delivered before the next processing call. */
    virtual Result PostPacket (FieldIndex field, const void* data, uint32_t size) = 0;
};

/** The host's side of parameter values: the plug-in asks here for a value to be set, and the host
    answers with an update call once it has recorded it. */
class IAutomationDelegate
{
public:
    virtual ~IAutomationDelegate() = default;
    virtual Result PostSetValueRequest (const char* paramID, double normalisedValue) = 0;
    virtual Result PostTouchRequest (const char* paramID) = 0;
    virtual Result PostReleaseRequest (const char* paramID) = 0;
};

/** The plug-in's effect-parameters object, made by its creation procedure of kind 0. */
class IEffectParameters
{
public:
    virtual ~IEffectParameters() = default;

    virtual Result Initialize (IController* controller, IAutomationDelegate* automation) = 0;
    virtual Result Uninitialize() = 0;

    virtual Result GetNumberOfParameters (int32_t* count) const = 0;
    /** The ID stays valid while the object lives. */
    virtual Result GetParameterID (int32_t index, const char** paramID) const = 0;
    virtual Result GetParameterName (const char* paramID, char* name, int32_t capacity) const = 0;
    virtual Result GetMasterBypassParameter (const char** paramID) const = 0;
    virtual Result GetParameterNormalizedValue (const char* paramID, double* value) const = 0;
    /** A change the plug-in asks for: it goes to the host's automation. */
    virtual Result SetParameterNormalizedValue (const char* paramID, double value) = 0;
    /** A value the host has settled on (automation, its own controls, an echo of a request). */
    virtual Result UpdateParameterNormalizedValue (const char* paramID, double value) = 0;

    virtual Result GetNumberOfChunks (int32_t* count) const = 0;
    virtual Result GetChunkIDFromIndex (int32_t index, TypeId* chunkID) const = 0;
    virtual Result GetChunkSize (TypeId chunkID, uint32_t* size) const = 0;
    virtual Result GetChunk (TypeId chunkID, Chunk* chunk) const = 0;
    virtual Result SetChunk (TypeId chunkID, const Chunk* chunk) = 0;

    /** Fills a private-data field of the algorithm context before processing starts. */
    virtual Result ResetFieldData (FieldIndex field, void* data, uint32_t size) const = 0;
    virtual Result GetCurveData (TypeId curveType, const float* values, uint32_t count, float* results) const = 0;
    virtual Result NotificationReceived (TypeId type, const void* data, uint32_t size) = 0;
};

/** The host's window area that a plug-in view lives in. */
class IViewContainer
{
public:
    virtual ~IViewContainer() = default;
    /** The native parent window, or null when the view stays off screen. */
    virtual void* GetPtr() = 0;
    virtual Result SetViewSize (Point size) = 0;
};

/** The plug-in's view object, made by its creation procedure of kind 1. */
class IEffectGUI
{
public:
    virtual ~IEffectGUI() = default;
    virtual Result Initialize (IEffectParameters* parameters) = 0;
    virtual Result Uninitialize() = 0;
    /** Attaches the view to a container, or detaches it when `container` is null. */
    virtual Result SetViewContainer (IViewContainer* container) = 0;
    virtual Result GetViewSize (Point* size) const = 0;
    virtual Result ParameterUpdated (const char* paramID) = 0;
};

using CreateEffectParametersProc = IEffectParameters* (*) ();
using CreateEffectGUIProc = IEffectGUI* (*) ();
} // namespace aax
