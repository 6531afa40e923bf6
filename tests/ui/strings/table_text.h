#pragma once

// What the string table tests read out of the texts: code points, CJK ideographs, placeholder
// names, and the characters code page 950 cannot hold.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/strings/locale_data.h"

namespace quellmark::testing {

// The code points of well-formed UTF-8 (check it first with is_valid_utf8).
inline std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

// Han ideographs: the unified blocks, extension A and the compatibility block.
inline bool is_cjk_ideograph(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

// The names of the "%{name}" placeholders, sorted, repeats kept.
inline std::vector<std::string_view> placeholder_names(std::string_view text) {
  std::vector<std::string_view> names;
  for (std::size_t at = text.find("%{"); at != std::string_view::npos;
       at = text.find("%{", at + 2)) {
    const std::size_t close = text.find('}', at + 2);
    if (close == std::string_view::npos) break;
    names.push_back(text.substr(at + 2, close - at - 2));
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::span<const LocaleEntry> entries_of(std::string_view locale) {
  for (const LocaleSource& source : locale_sources())
    if (source.locale == locale) return source.entries;
  return {};
}

// The characters of `utf8` that code page 950 (Traditional Chinese, Big5) has no code for, in
// order; empty when all of them encode. The host asks iconv, Windows asks the system.
std::string characters_outside_cp950(std::string_view utf8);

}  // namespace quellmark::testing
