/*
 * Lower-cases, trims, splits and shortens UTF-8 text in place of a full Unicode library. A strict
 * decoder reads one code point and its length, and most loops here advance by that length, taking
 * a malformed byte as a single non-space unit. Case and space data come from the included tables,
 * whose row types must be declared before the include. The returned views point into the caller's
 * bytes, which must outlive them.
 */
#include "toolkit/unicode.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/text.h"

namespace quellmark::toolkit {

namespace {

struct LowerSingle {
  char32_t from;
  char32_t to;
};
struct LowerMultiple {
  char32_t from;
  char32_t to[3];
  int length;
};
struct WhiteSpaceRange {
  char32_t first;
  char32_t last;
};

#include "toolkit/unicode_table.inc"

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// One UTF-8 sequence at the start of `s`; none when it is not well formed.
std::optional<Decoded> decode(std::string_view s) {
  auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return std::nullopt;
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t length;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (s.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past the Unicode range. C3 84 gives (3 << 6) | 4
  // = 0xC4 and passes; C0 80 gives 0, below the two-byte minimum 0x80, and fails.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return std::nullopt;
  return Decoded{cp, length};
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    auto d = decode(utf8);
    if (!d) {
      // Only one byte is copied, so decoding can resume at the very next one.
      out += utf8.front();
      utf8.remove_prefix(1);
      continue;
    }
    utf8.remove_prefix(d->length);
    char32_t cp = d->code_point;
    if (cp < 0x80) {
      out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
      continue;
    }
    // Mappings to several code points are looked up first and win over a single mapping.
    auto multi = std::find_if(std::begin(kLowerMultiple), std::end(kLowerMultiple),
                              [cp](const LowerMultiple& m) { return m.from == cp; });
    if (multi != std::end(kLowerMultiple)) {
      for (int i = 0; i < multi->length; ++i)
        append_utf8(out, multi->to[i]);
      continue;
    }
    // The binary search needs the table sorted by `from`; a code point without an entry is kept.
    auto it = std::lower_bound(std::begin(kLowerSingle), std::end(kLowerSingle), cp,
                               [](const LowerSingle& e, char32_t c) { return e.from < c; });
    append_utf8(out, it != std::end(kLowerSingle) && it->from == cp ? it->to : cp);
  }
  return out;
}

bool is_white_space(char32_t cp) {
  for (const auto& r : kWhiteSpace) {
    if (cp >= r.first && cp <= r.last) return true;
  }
  return false;
}

std::string_view first_characters(std::string_view utf8, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    // Cuts at the lead byte after the last wanted character: for C3 84 62 and a count of 1, the
    // cut is at index 2.
    if (seen++ == characters) return utf8.substr(0, i);
  }
  return utf8;
}

std::string_view trim_white_space(std::string_view utf8) {
  // Leading: decode forward.
  while (!utf8.empty()) {
    auto d = decode(utf8);
    if (!d || !is_white_space(d->code_point)) break;
    utf8.remove_prefix(d->length);
  }
  // Trailing: find the start of the last sequence (at most 4 bytes back).
  while (!utf8.empty()) {
    std::size_t start = utf8.size() - 1;
    while (start > 0 && utf8.size() - start < 4 &&
           (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) {
      --start;
    }
    auto d = decode(utf8.substr(start));
    // The sequence must end exactly at the end of the text. In 20 80 the space decodes with length
    // 1, not 2, so the stray byte stops the trimming.
    if (!d || start + d->length != utf8.size() || !is_white_space(d->code_point)) break;
    utf8.remove_suffix(d->length);
  }
  return utf8;
}

std::vector<std::string_view> split_white_space(std::string_view utf8) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    auto d = decode(utf8.substr(at));
    const std::size_t length = d ? d->length : 1;
    if (d && is_white_space(d->code_point)) {
      // Adjacent separators leave `at` equal to `word_start`, so no empty word is added.
      if (at > word_start) words.push_back(utf8.substr(word_start, at - word_start));
      word_start = at + length;
    }
    at += length;
  }
  if (at > word_start) words.push_back(utf8.substr(word_start, at - word_start));
  return words;
}

}  // namespace quellmark::toolkit
