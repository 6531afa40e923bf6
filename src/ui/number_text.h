#pragma once

// Numbers as the interface's text fields take them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quellmark {

// An optional "+" and decimal digits only (no spaces, no sign otherwise), within 64 bits.
std::optional<std::uint64_t> parse_plain_unsigned(std::string_view text);

// The whole text as a decimal number: an optional sign, digits with an optional point, an
// optional exponent, or the words for infinity and not-a-number. No blanks, no comma.
std::optional<double> parse_decimal_number(std::string_view text);

}  // namespace quellmark
