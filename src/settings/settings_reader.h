#pragma once

// Reading a settings document: "settings.toml" at start-up and files the user imports.

#include <string_view>

#include "core/result.h"
#include "settings/settings.h"

namespace quellmark {

// Parses a whole settings document. `path` appears only in the failure message, which is
// "Failed to parse {path}: {report}" with the TOML reader's report (line and column). The text
// is already known to be valid UTF-8. Never returns a partly read record.
Result<Settings> parse_settings_toml(std::string_view path, std::string_view text);

}  // namespace quellmark
