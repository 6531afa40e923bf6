#pragma once

// Interface texts by key, in the current locale with fallback to English, and the filling of
// their "%{name}" placeholders.

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellmark {

// The text stored for `key` in `locale`'s table or along its fallback chain; the view stays valid
// for the rest of the run.
std::optional<std::string_view> translate(std::string_view locale, std::string_view key);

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

// The process-wide locale name ("en" until first set), replaced whole.
std::shared_ptr<const std::string> current_locale();
void set_current_locale(std::string_view locale);

}  // namespace quellmark
