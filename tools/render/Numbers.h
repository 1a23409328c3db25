#pragma once

#include <optional>
#include <string>
#include <string_view>

// Numbers on the command line and in printed figures are always written with a dot, whatever
// C locale the process runs under (hosts call setlocale, and so do we).

/** The whole text as a finite number ("0.5", "-3", "1e-3", one leading '+' allowed); nothing
    else: no comma decimals, no surrounding junk, no inf or nan. */
std::optional<double> parseNumber (std::string_view text);

/** `value` with `decimals` digits after the dot. */
std::string formatFixed (double value, int decimals);
