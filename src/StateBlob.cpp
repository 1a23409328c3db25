#include "StateBlob.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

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
    /** The framework's parser loops for ever on a processing instruction inside an element
        followed by text; ours never holds one after the declaration, so refuse any. */
    bool noProcessingInstructionAfterDeclaration (const char* text, size_t length)
    {
        const std::string_view view (text, length);
        size_t from = 0;
        const auto firstNonBlank = view.find_first_not_of (" \t\r\n");
        if (firstNonBlank != std::string_view::npos && view.substr (firstNonBlank, 2) == "<?")
        {
            const auto declarationEnd = view.find ("?>", firstNonBlank + 2);
            if (declarationEnd == std::string_view::npos)
                return true; // the parser rejects an unterminated declaration by itself
            from = declarationEnd + 2;
        }
        return view.find ("<?", from) == std::string_view::npos;
    }
    /** Reads a number as the framework does, after shortening an absurdly long exponent (its
        reader overflows an int there). Exponents beyond six digits saturate either way. */
    double readNumber (const juce::String& text)
    {
        auto digits = text.toStdString();
        size_t i = digits.find_first_not_of (" \t\r\n");
        i = i == std::string::npos ? digits.size() : i;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
            ++i;
        while (i < digits.size() && (std::isdigit ((unsigned char) digits[i]) || digits[i] == '.'))
            ++i;
        if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E'))
        {
            size_t start = i + 1;
            if (start < digits.size() && (digits[start] == '+' || digits[start] == '-'))
                ++start;
            while (start < digits.size() && digits[start] == '0')
                ++start;
            size_t end = start;
            while (end < digits.size() && std::isdigit ((unsigned char) digits[end]))
                ++end;
            if (end - start > 6)
                digits.replace (start, end - start, "999999");
        }
        return juce::String (digits).getDoubleValue();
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

    // Decoders may look up to three bytes past a truncated sequence: work on a zero-padded copy
    // so nothing ever reads outside the caller's data.
    juce::HeapBlock<char> text (textLength + 4, true);
    std::memcpy (text.get(), bytes + 8, textLength);

    // The framework's XML parser can step past the end of text that is not valid UTF-8, and it
    // recurses once per nesting level: refuse both before parsing. Blobs we write are ASCII.
    if (! juce::CharPointer_UTF8::isValidString (text.get(), (int) textLength) || ! nestingWithinLimit (text.get(), textLength)
        || ! noProcessingInstructionAfterDeclaration (text.get(), textLength))
        return std::nullopt;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.get(), (int) textLength));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (tagName))
        return std::nullopt;

    Request request;
    const auto number = [&xml] (const char* name) -> std::optional<double>
    {
        if (! xml->hasAttribute (name))
            return std::nullopt;
        return readNumber (xml->getStringAttribute (name));
    };

    request.enable = number (attributeNames[0]);
    for (int i = 0; i < numFloats; ++i)
        request.floats[(size_t) i] = number (attributeNames[(size_t) i + 1]);
    return request;
}
} // namespace StateBlob
