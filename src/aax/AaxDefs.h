#pragma once

// Values shared by the host and the plug-in: result codes, four-character codes, property
// numbers, stem formats and procedure kinds. Only this folder changes when the real platform
// SDK replaces the stand-in layer.

#include <cstdint>

namespace aax
{
using Result = int32_t;
using TypeId = uint32_t; // a four-character code
using FieldIndex = int32_t;
using PropertyId = int32_t;
using PropertyValue = int32_t;
using StemFormat = uint32_t;

/** The four ASCII characters as a 32-bit number, the first one most significant. */
constexpr TypeId fourCC (const char (&code)[5]) noexcept
{
    return (TypeId (uint8_t (code[0])) << 24) | (TypeId (uint8_t (code[1])) << 16) | (TypeId (uint8_t (code[2])) << 8) |
           TypeId (uint8_t (code[3]));
}

namespace result
{
    constexpr Result success = 0;
    constexpr Result invalidArgument = -20001;
    constexpr Result nullObject = -20004;
    constexpr Result unimplemented = -20008;
    constexpr Result unknownChunk = -20010;
    constexpr Result bufferTooSmall = -20011;
    /** Chunk data asked for on a thread that did not ask for its size first. */
    constexpr Result invalidThread = 20700;
    /** What an export returns when an exception escapes the library. */
    constexpr Result unexpected = static_cast<Result> (0x8000FFFFu);
    /** Answer of the unload query while objects of the module are alive. */
    constexpr Result stillInUse = 1;
} // namespace result

namespace property
{
    constexpr PropertyId manufacturerID = 11;
    constexpr PropertyId productID = 12;
    constexpr PropertyId plugInIDNative = 13;
    constexpr PropertyId plugInIDAudioSuite = 14;
    constexpr PropertyId inputStemFormat = 51;
    constexpr PropertyId outputStemFormat = 52;
    constexpr PropertyId canBypass = 60;
    constexpr PropertyId multiMonoSupport = 304;
} // namespace property

/** Kinds of creation procedure an effect registers. */
namespace procPtr
{
    constexpr int32_t createEffectParameters = 0;
    constexpr int32_t createEffectGUI = 1;
} // namespace procPtr

/** A stem format carries its position in the host's list above its channel count. */
constexpr StemFormat makeStemFormat (uint32_t index, uint32_t channels) noexcept { return (index << 16) | channels; }
constexpr uint32_t stemFormatIndex (StemFormat format) noexcept { return format >> 16; }
constexpr uint32_t stemFormatChannels (StemFormat format) noexcept { return format & 0xffffu; }

namespace stem
{
    constexpr StemFormat none = makeStemFormat (0xffff, 0);
    constexpr StemFormat mono = makeStemFormat (0, 1);
    constexpr StemFormat stereo = makeStemFormat (1, 2);
    constexpr StemFormat lcr = makeStemFormat (2, 3);
    constexpr StemFormat lcrs = makeStemFormat (3, 4);
    constexpr StemFormat quad = makeStemFormat (4, 4);
    constexpr StemFormat surround50 = makeStemFormat (5, 5);
    constexpr StemFormat surround51 = makeStemFormat (6, 6);
    constexpr StemFormat surround60 = makeStemFormat (7, 6);
    constexpr StemFormat surround61 = makeStemFormat (8, 7);
    constexpr StemFormat surround70SDDS = makeStemFormat (9, 7);
    constexpr StemFormat surround71SDDS = makeStemFormat (10, 8);
    constexpr StemFormat surround70DTS = makeStemFormat (11, 7);
    constexpr StemFormat surround71DTS = makeStemFormat (12, 8);
    constexpr StemFormat surround702 = makeStemFormat (13, 9);
    constexpr StemFormat surround712 = makeStemFormat (14, 10);
    constexpr StemFormat ambisonics1 = makeStemFormat (15, 4);
    constexpr StemFormat ambisonics2 = makeStemFormat (16, 9);
    constexpr StemFormat ambisonics3 = makeStemFormat (17, 16);

    /** Formats a host assumes it supports when it says nothing: the first thirteen of the list. */
    constexpr bool supportedByDefault (StemFormat format) noexcept { return stemFormatIndex (format) <= 12; }
} // namespace stem

/** How a host answers a feature query. */
enum class SupportLevel : int32_t
{
    uninitialised = 0,
    unsupported = 1,
    supported = 2,
    disabled = 3,
    byProperty = 4 // look the item up in the feature's property map
};

/** Feature a description host can report on: which stem formats it supports. */
constexpr TypeId clientFeatureStemFormat = fourCC ("FStm");

namespace chunk
{
    /** The library's own chunk of parameter values. */
    constexpr TypeId libraryParameters = fourCC ("elck");
} // namespace chunk

/** A chunk travelling between host and plug-in. On a data request `size` is the capacity of
    `data` on the way in and the byte count on the way out. */
struct Chunk
{
    TypeId id = 0;
    int32_t version = 0;
    int32_t size = 0;
    char* data = nullptr;
};

struct Point
{
    float vert = 0.0f;
    float horz = 0.0f;
};

/** The processing procedure: the host hands over the algorithm contexts of several instances. */
using ProcessProc = void (*) (void* const instancesBegin[], const void* instancesEnd);

/** Version of this interface layer: major in the top 32 bits, minor in the lower. */
constexpr uint64_t layerVersion = (uint64_t (1) << 32) | 0;
} // namespace aax
