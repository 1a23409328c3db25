#include "plugin/StateBlob.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace StateBlob
{
const std::array<const char*, 1 + numFloats> attributeNames{
    "dbEnable", "dbInput",  "dbShape",  "dbAttack", "dbRelease", "dbOutput", "dbPin_01", "dbPin_02",
    "dbPin_03", "dbPin_04", "dbPin_05", "dbPin_06", "dbPin_07",  "dbPin_08", "dbPin_09", "dbPin_10",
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
    /** XML allows no raw '<' in text or attribute values, so each one opens at most one level of
        nesting: their count bounds the depth, whatever quotes, comments or CDATA surround them. */
    bool nestingWithinLimit (std::string_view text) { return std::count (text.begin(), text.end(), '<') <= maxMarkupOpenings; }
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
    /** Printable ASCII, tab and line breaks only: everything we write, and nothing that sends
        the framework's UTF-8 decoding past the end of the text. */
    bool plainAscii (std::string_view text)
    {
        for (const char c : text)
            if (!((c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r'))
                return false;
        return true;
    }

    /** Every '&' must start a terminated reference ("&amp;", "&#38;", "&#x26;") to a real
        character: the framework's parser steps past the end of the text on an unterminated one. */
    bool referencesWellFormed (std::string_view text)
    {
        for (size_t at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
        {
            const auto end = text.find (';', at + 1);
            if (end == std::string_view::npos || end - at > 12 || end == at + 1)
                return false;
            auto body = text.substr (at + 1, end - at - 1);
            if (body[0] != '#')
            {
                if (body != "amp" && body != "lt" && body != "gt" && body != "quot" && body != "apos")
                    return false;
                continue;
            }
            body.remove_prefix (1);
            const bool hex = !body.empty() && (body[0] == 'x' || body[0] == 'X');
            if (hex)
                body.remove_prefix (1);
            if (body.empty())
                return false;
            long code = 0;
            for (const char c : body)
            {
                if (!(hex ? std::isxdigit ((unsigned char) c) : std::isdigit ((unsigned char) c)))
                    return false;
                code =
                    code * (hex ? 16 : 10) + (std::isdigit ((unsigned char) c) ? c - '0' : (std::tolower ((unsigned char) c) - 'a' + 10));
            }
            if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
        }
        return true;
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

    // The text ends at the length field, the end of the data or a zero byte, whichever is first
    // (a zero byte ends the framework's string too).
    auto textLength = (size_t) std::min (sizeInBytes - 8, declaredLength);
    if (const auto* zero = std::memchr (bytes + 8, 0, textLength))
        textLength = (size_t) (static_cast<const juce::uint8*> (zero) - (bytes + 8));

    // Decoders may look up to three bytes past a truncated sequence: work on a zero-padded copy
    // so nothing ever reads outside the caller's data.
    juce::HeapBlock<char> text (textLength + 4, true);
    std::memcpy (text.get(), bytes + 8, textLength);

    // The framework's XML parser can step past the end of unusual text, loop on some and recurses
    // once per nesting level: refuse such text before parsing. Blobs we write are plain ASCII.
    if (!plainAscii ({text.get(), textLength}) || !nestingWithinLimit ({text.get(), textLength}) ||
        !noProcessingInstructionAfterDeclaration (text.get(), textLength) || !referencesWellFormed ({text.get(), textLength}))
        return std::nullopt;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.get(), (int) textLength));
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (tagName))
        return std::nullopt;

    Request request;
    const auto number = [&xml] (const char* name) -> std::optional<double>
    {
        if (!xml->hasAttribute (name))
            return std::nullopt;
        return readNumber (xml->getStringAttribute (name));
    };

    request.enable = number (attributeNames[0]);
    for (int i = 0; i < numFloats; ++i)
        request.floats[(size_t) i] = number (attributeNames[(size_t) i + 1]);
    return request;
}
} // namespace StateBlob
