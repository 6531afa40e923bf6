#pragma once

// Interface texts by key, in the current locale with fallback to English, and the filling of
// their "%{name}" placeholders.

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "settings/enums.h"

namespace quellmark {

// Locale name -> (key -> text). Keys and texts view the compiled-in tables, which live for the
// whole run, so nothing here owns or copies a text.
using LocaleTable = std::unordered_map<std::string_view, std::string_view>;
using LocaleTables = std::unordered_map<std::string_view, LocaleTable>;

// Builds the tables from the compiled-in entries; the lookup does this once, on first use.
LocaleTables build_locale_tables();
// The tables of the run, built by the first caller; later calls take no lock.
const LocaleTables& locale_tables();

// The text stored for `key` in `locale`'s table or along its fallback chain (the locale cut at
// its last "-" with any trailing "-x" removed, repeatedly, then "en"); the view stays valid for
// the rest of the run. Never allocates.
std::optional<std::string_view> translate(std::string_view locale, std::string_view key);
// The same lookup, named for how the caller holds the key: picked from a table of keys, or
// written as a literal at the call site.
inline std::optional<std::string_view> translate_borrowed_key(std::string_view locale,
                                                              std::string_view key) {
  return translate(locale, key);
}
inline std::optional<std::string_view> translate_literal_key(std::string_view locale,
                                                             std::string_view key) {
  return translate(locale, key);
}

// The text for `key` in the current locale, else the key itself.
std::string translate_or_key(std::string_view key);

// Fills each "%{name}" of `text` with the value paired with that name; pairs beyond the shorter
// list are ignored, unknown names stay as written, and inserted values are not scanned again.
std::string fill_placeholders(std::string_view text, std::span<const std::string_view> names,
                              std::span<const std::string_view> values);
inline std::string fill_placeholders(std::string_view text,
                                     std::initializer_list<std::string_view> names,
                                     std::initializer_list<std::string_view> values) {
  return fill_placeholders(text, std::span(names.begin(), names.size()),
                           std::span(values.begin(), values.size()));
}

// The table a language setting selects.
inline std::string_view locale_for(Language language) {
  return language == Language::ZhTw ? "zh-TW" : "en";
}

// The process-wide locale name ("en" until first set), replaced whole.
std::shared_ptr<const std::string> current_locale();
void set_current_locale(std::string_view locale);

}  // namespace quellmark
