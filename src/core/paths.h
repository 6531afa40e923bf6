#pragma once

// UTF-8 text <-> std::filesystem::path. A path built from a plain std::string is read in the
// ANSI code page on Windows, which mangles non-ASCII names; these keep UTF-8 everywhere.

#include <filesystem>
#include <string>
#include <string_view>

namespace quellmark {

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace quellmark
