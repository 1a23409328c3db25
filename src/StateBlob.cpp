#include "StateBlob.h"

#include <algorithm>
#include <cstring>

namespace StateBlob
{
const std::array<const char*, 1 + numFloats> attributeNames {
    "dbEnable", "dbInput", "dbShape", "dbAttack", "dbRelease", "dbOutput",
    "dbPin_01", "dbPin_02", "dbPin_03", "dbPin_04", "dbPin_05",
    "dbPin_06", "dbPin_07", "dbPin_08", "dbPin_09", "dbPin_10",
};

void write (const Values& values, juce::MemoryBlock& dest)
{
    juce::XmlElement xml (tagName);
    xml.setAttribute (attributeNames[0], values.enabled ? 1 : 0);
    for (int i = 0; i < numFloats; ++i)
        xml.setAttribute (attributeNames[(size_t) i + 1], (double) values.floats[(size_t) i]);

    {
        juce::MemoryOutputStream out (dest, false);
        out.writeInt ((int) magic);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    const auto textLength = (juce::uint32) dest.getSize() - 9;
    auto* bytes = static_cast<juce::uint8*> (dest.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (textLength >> (8 * i));
}

namespace
{
    /** A cheap upper bound of the element nesting depth, counting tags outside quotes. */
    bool nestingWithinLimit (const char* text, size_t length)
    {
        int depth = 0;
        char quote = 0;
        for (size_t i = 0; i < length; ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '<' && i + 1 < length)
            {
                const char next = text[i + 1];
                if (next == '/')
                    depth = std::max (0, depth - 1);
                else if (next != '?' && next != '!')
                    if (++depth > maxNestingDepth)
                        return false;
            }
            else if (c == '/' && i + 1 < length && text[i + 1] == '>')
            {
                depth = std::max (0, depth - 1);
            }
        }
        return true;
    }
} // namespace

std::optional<Request> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return std::nullopt;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return std::nullopt;

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength <= 0)
        return std::nullopt;

    const auto textLength = (size_t) std::min (sizeInBytes - 8, declaredLength);

    // The UTF-8 decoder may look up to three bytes past a truncated sequence: decode from a
    // zero-padded copy so it never reads outside the caller's data.
    juce::HeapBlock<char> text (textLength + 4, true);
    std::memcpy (text.get(), bytes + 8, textLength);

    if (! nestingWithinLimit (text.get(), textLength))
        return std::nullopt;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.get(), (int) textLength));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (tagName))
        return std::nullopt;

    Request request;
    const auto number = [&xml] (const char* name) -> std::optional<double>
    {
        if (! xml->hasAttribute (name))
            return std::nullopt;
        return xml->getDoubleAttribute (name);
    };

    request.enable = number (attributeNames[0]);
    for (int i = 0; i < numFloats; ++i)
        request.floats[(size_t) i] = number (attributeNames[(size_t) i + 1]);
    return request;
}
} // namespace StateBlob
