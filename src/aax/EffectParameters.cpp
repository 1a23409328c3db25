/*
 * Implements the host-facing side of an instance's parameters on top of the parameter manager. A
 * value travels in two legs: a set request goes through the manager to the host's automation, and
 * the host's update call then stores it and posts packets to the algorithm. State is saved as one
 * chunk, built afresh from the current values for each size or data request, and restoring it
 * sends the values back through the set path. Packets need the controller, so none are posted
 * before Initialize or after Uninitialize.
 */
#include "EffectParameters.h"

#include "AaxLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace aax
{
namespace
{
    // Library chunk layout: version, count, then per parameter the ID's length, the ID and the
    // value's IEEE bits. All numbers little-endian.
    constexpr uint32_t libraryChunkVersion = 1;

    // Shifting writes the lowest byte first whatever the machine's byte order: the 16-bit value
    // 0x0102 becomes the bytes 02 01.
    template <typename Int>
    void put (std::vector<char>& out, Int value)
    {
        for (size_t i = 0; i < sizeof (Int); ++i)
            out.push_back ((char) ((value >> (8 * i)) & 0xff));
    }

    // Reads back what put wrote and moves the cursor past it. With too few bytes left it returns
    // false and leaves cursor and value alone.
    template <typename Int>
    bool take (const char*& cursor, const char* end, Int& value)
    {
        if ((size_t) (end - cursor) < sizeof (Int))
            return false;
        value = 0;
        // Each byte passes through uint8_t first, because a negative char would spread its sign
        // bit over the higher bytes.
        for (size_t i = 0; i < sizeof (Int); ++i)
            value |= Int (uint8_t (cursor[i])) << (8 * i);
        cursor += sizeof (Int);
        return true;
    }
} // namespace

EffectParameters::EffectParameters() { noteObjectCreated(); }
EffectParameters::~EffectParameters() { noteObjectDestroyed(); }

Result EffectParameters::Initialize (IController* newController, IAutomationDelegate* automation)
{
    if (newController == nullptr)
        return result::nullObject;
    controller = newController;
    mParameterManager.SetAutomationDelegate (automation);
    // Comes last, so an override finds the controller and automation in place. Its result becomes
    // the answer to the host.
    return EffectInit();
}

Result EffectParameters::Uninitialize()
{
    mParameterManager.SetAutomationDelegate (nullptr);
    mParameterManager.RemoveAllParameters();
    // Registrations only ever append, so one left here and repeated after another Initialize would
    // post its packet twice per update.
    packets.clear();
    controller = nullptr;
    return result::success;
}

Result EffectParameters::GetNumberOfParameters (int32_t* count) const
{
    if (count == nullptr)
        return result::nullObject;
    *count = mParameterManager.NumParameters();
    return result::success;
}

Result EffectParameters::GetParameterID (int32_t index, const char** paramID) const
{
    const auto* parameter = mParameterManager.GetParameterByIndex (index);
    if (paramID == nullptr || parameter == nullptr)
        return result::invalidArgument;
    *paramID = parameter->id.c_str();
    return result::success;
}

Result EffectParameters::GetParameterName (const char* paramID, char* name, int32_t capacity) const
{
    const auto* parameter = mParameterManager.GetParameterByID (paramID);
    if (parameter == nullptr || name == nullptr || capacity <= 0)
        return result::invalidArgument;
    // One byte is kept for the terminator: with a capacity of 5, "Bypass" is cut to "Bypa", and a
    // capacity of 1 gives an empty string.
    const auto length = std::min (parameter->name.size(), (size_t) capacity - 1);
    std::memcpy (name, parameter->name.data(), length);
    name[length] = '\0';
    return result::success;
}

Result EffectParameters::GetMasterBypassParameter (const char** paramID) const
{
    const auto* parameter = mParameterManager.GetParameterByID (masterBypassID);
    if (paramID == nullptr || parameter == nullptr)
        return result::nullObject;
    *paramID = parameter->id.c_str();
    return result::success;
}

Result EffectParameters::GetParameterNormalizedValue (const char* paramID, double* value) const
{
    const auto* parameter = mParameterManager.GetParameterByID (paramID);
    if (parameter == nullptr || value == nullptr)
        return result::invalidArgument;
    *value = parameter->value;
    return result::success;
}

Result EffectParameters::SetParameterNormalizedValue (const char* paramID, double value)
{
    auto* parameter = mParameterManager.GetParameterByID (paramID);
    if (parameter == nullptr)
        return result::invalidArgument;
    // With automation attached this is only a request; a read straight afterwards may still return
    // the old value.
    mParameterManager.SetValue (*parameter, value);
    return result::success;
}

Result EffectParameters::UpdateParameterNormalizedValue (const char* paramID, double value)
{
    auto* parameter = mParameterManager.GetParameterByID (paramID);
    // NaN has to be refused here, since clamp would let it through into the record.
    if (parameter == nullptr || std::isnan (value))
        return result::invalidArgument;
    const auto settled = std::clamp (value, 0.0, 1.0);
    parameter->value = settled;

    // A parameter may feed several fields, so the search goes on after a match. The value is
    // reduced to a 32-bit switch: 0.5 sends 1, 0.49 sends 0.
    for (const auto& [id, field] : packets)
    {
        if (id == parameter->id && controller != nullptr)
        {
            const int32_t on = settled >= 0.5 ? 1 : 0;
            controller->PostPacket (field, &on, sizeof (on));
        }
    }
    return result::success;
}

void EffectParameters::RegisterPacket (const char* paramID, FieldIndex field) { packets.emplace_back (paramID, field); }

//==============================================================================
Result EffectParameters::GetNumberOfChunks (int32_t* count) const
{
    if (count == nullptr)
        return result::nullObject;
    *count = 1;
    return result::success;
}

Result EffectParameters::GetChunkIDFromIndex (int32_t index, TypeId* chunkID) const
{
    if (chunkID == nullptr)
        return result::nullObject;
    if (index != 0)
        return result::invalidArgument;
    *chunkID = chunk::libraryParameters;
    return result::success;
}

// The size depends on the IDs and their number, not on the values, so a size query still fits a
// later data request when values have moved. A single parameter called "PreviewID" takes 4 + 4
// bytes of header, 2 for the length, 9 for the ID and 8 for the value, 27 in all.
std::vector<char> EffectParameters::libraryChunk() const
{
    std::vector<char> out;
    put (out, libraryChunkVersion);
    put (out, (uint32_t) mParameterManager.NumParameters());
    for (int32_t i = 0; i < mParameterManager.NumParameters(); ++i)
    {
        const auto& parameter = *mParameterManager.GetParameterByIndex (i);
        put (out, (uint16_t) parameter.id.size());
        out.insert (out.end(), parameter.id.begin(), parameter.id.end());
        uint64_t bits = 0;
        // The atomic is read once, then its bits are copied into an integer, because put can shift
        // only integers.
        const double value = parameter.value.load();
        std::memcpy (&bits, &value, sizeof (bits));
        put (out, bits);
    }
    return out;
}

Result EffectParameters::GetChunkSize (TypeId chunkID, uint32_t* size) const
{
    if (size == nullptr)
        return result::nullObject;
    if (chunkID != chunk::libraryParameters)
        return result::unknownChunk;
    *size = (uint32_t) libraryChunk().size();
    return result::success;
}

Result EffectParameters::GetChunk (TypeId chunkID, Chunk* chunk) const
{
    if (chunk == nullptr)
        return result::nullObject;
    if (chunkID != chunk::libraryParameters)
        return result::unknownChunk;
    const auto bytes = libraryChunk();
    // A refusal leaves the chunk untouched. A larger buffer is accepted, and `size` then drops to
    // the bytes written.
    if (chunk->data == nullptr || chunk->size < (int32_t) bytes.size())
        return result::bufferTooSmall;
    std::memcpy (chunk->data, bytes.data(), bytes.size());
    chunk->id = chunkID;
    chunk->version = (int32_t) libraryChunkVersion;
    chunk->size = (int32_t) bytes.size();
    return result::success;
}

Result EffectParameters::SetChunk (TypeId chunkID, const Chunk* chunk)
{
    // A negative size would put the end before the cursor. Null data with size 0 passes this test
    // but fails below, where the version cannot be read.
    if (chunk == nullptr || (chunk->data == nullptr && chunk->size != 0) || chunk->size < 0)
        return result::nullObject;
    if (chunkID != chunk::libraryParameters)
        return result::unknownChunk;

    // Read everything first, so a damaged chunk changes nothing.
    const char* cursor = chunk->data;
    const char* end = chunk->data + chunk->size;
    uint32_t version = 0, count = 0;
    if (!take (cursor, end, version) || version != libraryChunkVersion || !take (cursor, end, count))
        return result::invalidArgument;

    std::vector<std::pair<std::string, double>> values;
    // A count higher than the data can fill ends at the first failed read, and nothing is reserved
    // for it beforehand. Bytes after the last entry are ignored.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t length = 0;
        uint64_t bits = 0;
        // The ID's length is compared with the bytes left before the string is built, which would
        // otherwise read past the chunk.
        if (!take (cursor, end, length) || end - cursor < length)
            return result::invalidArgument;
        std::string id (cursor, length);
        cursor += length;
        if (!take (cursor, end, bits))
            return result::invalidArgument;
        double value = 0.0;
        std::memcpy (&value, &bits, sizeof (value));
        values.emplace_back (std::move (id), value);
    }

    // Unknown IDs are skipped, and parameters absent from the chunk keep their values. Going
    // through the set path clamps each value and drops NaN.
    for (const auto& [id, value] : values)
        if (mParameterManager.GetParameterByID (id.c_str()) != nullptr)
            SetParameterNormalizedValue (id.c_str(), value);
    return result::success;
}

//==============================================================================
Result EffectParameters::ResetFieldData (FieldIndex, void* data, uint32_t size) const
{
    if (data == nullptr && size != 0)
        return result::nullObject;
    // memset must not be given a null pointer even for zero bytes, so an empty field is left out.
    if (size != 0)
        std::memset (data, 0, size);
    return result::success;
}

Result EffectParameters::GetCurveData (TypeId, const float*, uint32_t, float*) const { return result::unimplemented; }

Result EffectParameters::NotificationReceived (TypeId type, const void* data, uint32_t size)
{
    // Preview mode is the host's own decision, so it takes the update path: stored at once and
    // posted to the algorithm, with no automation request. Other notifications, and a plug-in
    // without this parameter, still get success.
    if (type == previewNotification && data != nullptr && size >= sizeof (int32_t))
    {
        int32_t on = 0;
        std::memcpy (&on, data, sizeof (on));
        if (mParameterManager.GetParameterByID (previewID) != nullptr)
            UpdateParameterNormalizedValue (previewID, on != 0 ? 1.0 : 0.0);
    }
    return result::success;
}
} // namespace aax
