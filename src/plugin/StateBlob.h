#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/** The byte layout of the plug-in's saved state: the framework's binary-XML container around
    one "MYPLUGINSETTINGS" element with sixteen attributes. Needs nothing but juce_core, so the
    loader can be fuzzed on its own. */
namespace StateBlob
{
inline constexpr const char* tagName = "MYPLUGINSETTINGS";
inline constexpr juce::uint32 magic = 0x21324356;
inline constexpr int numFloats = 15;

/** Attribute names in the order they are written: the enable switch, then the fifteen floats. */
extern const std::array<const char*, 1 + numFloats> attributeNames;

struct Values
{
    bool enabled = true;
    std::array<float, numFloats> floats{}; ///< plain 0..1 values, knobs first, then pins
};

/** What a blob asks for; an absent attribute is an empty optional. */
struct Request
{
    std::optional<double> enable;
    std::array<std::optional<double>, numFloats> floats;
};

/** Replaces `dest` with the blob for these values. */
void write (const Values& values, juce::MemoryBlock& dest);

/** Reads a blob; nothing when it is not one of ours. Safe for any pointer/size pair. */
std::optional<Request> read (const void* data, int sizeInBytes);

/** Most '<' characters the loader accepts. The framework's parser recurses once per nesting
    level, and every '<' can open at most one; blobs we write hold two (declaration, element). */
inline constexpr int maxMarkupOpenings = 64;
} // namespace StateBlob
