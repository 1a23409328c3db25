/*
 * Converts between text and doubles with from_chars and to_chars, which ignore the C locale.
 */
#include "Numbers.h"

#include <charconv>
#include <cmath>

std::optional<double> parseNumber (std::string_view text)
{
    // from_chars refuses a leading plus, so one is dropped; "++1" still fails.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix (1);
    double value = 0.0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars (text.data(), end, value, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite (value))
        return std::nullopt;
    return value;
}

std::string formatFixed (double value, int decimals)
{
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";
    // A value too long for the buffer, such as 1e70, comes out as "?".
    char text[64];
    const auto [stop, error] = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string (text, stop) : std::string ("?");
}
