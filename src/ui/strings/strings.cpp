/*
 * Looks up interface texts by locale and key, falls back through shorter locale names to English,
 * and fills placeholders in the result. The tables are built once from the compiled-in entries and
 * stay for the whole run, while the current locale is a shared string that gets swapped as a
 * whole. Readers take their own reference to it, so a lookup in progress keeps the locale it began
 * with.
 */
#include "ui/strings/strings.h"

#include <atomic>
#include <mutex>

#include "ui/strings/locale_data.h"

namespace quellmark {

namespace {

constexpr std::string_view kEnglish = "en";

// std::atomic<std::shared_ptr> of libstdc++ 12 trips ThreadSanitizer; the free atomic functions
// on a plain shared_ptr do not.
std::shared_ptr<const std::string>& locale_cell() {
  // Starts out filled, so current_locale has a string to return before any locale is set.
  static std::shared_ptr<const std::string> cell = std::make_shared<const std::string>(kEnglish);
  return cell;
}

LocaleTables init_locale_tables() { return build_locale_tables(); }

// A missing locale and a missing key give the same empty result, so translate simply moves on to
// the next locale.
std::optional<std::string_view> find(const LocaleTables& tables, std::string_view locale,
                                     std::string_view key) {
  const auto table = tables.find(locale);
  if (table == tables.end()) return std::nullopt;
  const auto entry = table->second.find(key);
  if (entry == table->second.end()) return std::nullopt;
  return entry->second;
}

}  // namespace

LocaleTables build_locale_tables() {
  LocaleTables tables;
  const std::span<const LocaleSource> sources = locale_sources();
  tables.reserve(sources.size());
  for (const LocaleSource& source : sources) {
    LocaleTable table;
    table.reserve(source.entries.size());
    // emplace keeps the first entry when a key appears twice.
    for (const LocaleEntry& entry : source.entries) table.emplace(entry.key, entry.text);
    tables.emplace(source.locale, std::move(table));
  }
  return tables;
}

const LocaleTables& locale_tables() {
  // Built once and never released: lookups hand out views into it for the rest of the run.
  static std::once_flag once;
  static const LocaleTables* tables = nullptr;
  std::call_once(once, [] { tables = new LocaleTables(init_locale_tables()); });
  return *tables;
}

std::optional<std::string_view> translate(std::string_view locale, std::string_view key) {
  const LocaleTables& tables = locale_tables();
  if (auto text = find(tables, locale, key)) return text;
  while (true) {
    // From "zh-TW" the search goes to "zh" and then to English. "en-x-a" is cut to "en-x", and the
    // loop below strips that to "en". Each round shortens the name, so the search ends.
    const std::size_t dash = locale.rfind('-');
    if (dash == std::string_view::npos) break;
    locale = locale.substr(0, dash);
    while (locale.ends_with("-x")) locale.remove_suffix(2);
    if (auto text = find(tables, locale, key)) return text;
  }
  return find(tables, kEnglish, key);
}

std::string translate_or_key(std::string_view key) {
  // One reference for the whole lookup: a locale change meanwhile cannot mix two locales.
  const std::shared_ptr<const std::string> locale = current_locale();
  if (std::optional<std::string_view> text = translate(*locale, key)) return std::string(*text);
  return std::string(key);
}

std::string fill_placeholders(std::string_view text, std::span<const std::string_view> names,
                              std::span<const std::string_view> values) {
  // Uses the shorter length, so a name without a value is never matched to one.
  const std::size_t pairs = names.size() < values.size() ? names.size() : values.size();
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '{') {
      const std::size_t close = text.find('}', i + 2);
      // Without a closing brace the percent sign is copied like any other character.
      if (close != std::string_view::npos) {
        // In "Hi %{name}!" i is 3 and close is 9, so the name is the 4 characters from position 5,
        // and scanning resumes at the exclamation mark.
        const std::string_view name = text.substr(i + 2, close - i - 2);
        bool filled = false;
        for (std::size_t p = 0; p < pairs; ++p) {
          if (names[p] == name) {
            out.append(values[p]);
            filled = true;
            break;
          }
        }
        if (!filled) out.append(text.substr(i, close - i + 1));
        i = close + 1;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

std::shared_ptr<const std::string> current_locale() { return std::atomic_load(&locale_cell()); }

void set_current_locale(std::string_view locale) {
  // A new string replaces the pointer and the old one is not modified, so it stays valid for
  // whoever still holds it.
  std::atomic_store(&locale_cell(), std::make_shared<const std::string>(locale));
}

}  // namespace quellmark
