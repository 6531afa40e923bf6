#pragma once

// Shared helpers of the settings tests.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <toml++/toml.h>

#include "settings/settings.h"
#include "settings/settings_writer.h"
#include "test_paths.h"

namespace quellmark::settings_testing {

inline std::string read_golden(const std::string& name) {
  std::ifstream in(QUELLMARK_SOURCE_DIR "/tests/settings/golden/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The document text of settings that must be writable.
inline std::string document_of(const Settings& settings) {
  Result<std::string> text = settings_toml_text(settings);
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message);
  return text ? *text : std::string();
}

// Parses with an independent TOML library; a failure names the line and column.
inline toml::table parse_independently(const std::string& text) {
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) {
    ADD_FAILURE() << "document does not parse: " << parsed.error().description() << " at line "
                  << parsed.error().source().begin.line << "\n"
                  << text;
    return {};
  }
  return std::move(parsed).table();
}

// An exclusion rule with nothing but its path.
inline ProcessExclusionRule exclusion(std::string path, bool enabled = true) {
  ProcessExclusionRule rule;
  rule.enabled = enabled;
  rule.executable_path = std::move(path);
  return rule;
}

}  // namespace quellmark::settings_testing
