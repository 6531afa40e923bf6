#pragma once

// Text helpers used throughout the program. All text is UTF-8 in std::string.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The length of the longest prefix of at most max_bytes that does not split a UTF-8 sequence.
std::size_t utf8_prefix_length(std::string_view text, std::size_t max_bytes);

// Appends the UTF-8 form of a scalar value (the caller passes no surrogates).
void append_utf8(std::string& out, char32_t cp);

// Inline: it runs for every byte of every case-insensitive comparison.
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lowercase(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

// Removes ASCII white space (space, tab, CR, LF, FF, VT) from both ends.
std::string_view trim_ascii(std::string_view text);

// The trim of a text whose first or last byte is not plain ASCII, or is white space.
std::string_view trim_unicode_white_space_at_ends(std::string_view text);

// An ASCII byte that is not white space: where a trim stops at once.
inline bool is_ascii_non_space(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 && byte != 0x20 && (byte < 0x09 || byte > 0x0D);
}

// Removes characters with the Unicode White_Space property from both ends of UTF-8 text. Paths,
// names and rules almost always start and end with a plain ASCII byte: two tests, inline.
inline std::string_view trim_unicode_white_space(std::string_view text) {
  if (text.empty() || (is_ascii_non_space(text.front()) && is_ascii_non_space(text.back()))) {
    return text;
  }
  return trim_unicode_white_space_at_ends(text);
}

bool starts_with_ascii_icase(std::string_view text, std::string_view prefix);
bool ends_with_ascii_icase(std::string_view text, std::string_view suffix);

// The texts in order with the separator between each two.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

}  // namespace quellmark
