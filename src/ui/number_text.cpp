/*
 * Turns text from input fields into numbers, giving nothing unless the whole text is a value that
 * fits.
 */
#include "ui/number_text.h"

#include <charconv>

namespace quellmark {

std::optional<std::uint64_t> parse_plain_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value can't wrap: after 1844674407370955161 a digit 5 still
    // fits, giving the 64-bit maximum, and a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<double> parse_decimal_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The parser takes a minus but no plus; a plus may stand only before an unsigned number.
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  }
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // Parsing stops at the first character it can't use, so "12x" ends early and is refused; an
  // out-of-range "1e999" sets the error.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace quellmark
