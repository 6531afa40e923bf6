#pragma once

// Our own TOML writer for settings documents: keys in declaration order, plain keys before
// sub-tables, and a fixed quoting and list layout, so a saved file stays stable and readable.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "settings/settings.h"

namespace quellmark {

// A table being written: its plain key-value lines, then its sub-tables and arrays of tables in
// the order they were added.
struct TomlTable;

struct TomlChild {
  std::string key;
  bool array_of_tables = false;
  std::vector<TomlTable> tables;  // exactly one for a sub-table
};

struct TomlTable {
  std::vector<std::string> lines;
  std::vector<TomlChild> children;
};

// A TOML string literal for the value, by the first rung of the ladder that can hold it: basic,
// literal, multi-line basic, multi-line literal, escaped basic.
std::string toml_quote_string(std::string_view value);

// Writes the sections of `settings` into `table` in document order; `on_battery` is left out
// when absent. `depth` counts the battery profiles above `settings`.
Result<void> serialize_settings_sections(const Settings& settings, TomlTable& table, int depth = 0);

// The text of a table tree: root lines without a header, then each table depth first.
std::string render_toml_document(const TomlTable& root);

// The complete document text of `settings`, or the first failure; nothing is written anywhere.
Result<std::string> settings_toml_text(const Settings& settings);

inline constexpr std::string_view kU64OutOfRangeMessage = "out-of-range value for u64 type";

}  // namespace quellmark
