#include "core/windows_path.h"

#include "core/text.h"

namespace quellmark {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_prefix(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  const char letter = ascii_lower(path[0]);
  return letter >= 'a' && letter <= 'z';
}

}  // namespace

std::string normalize_process_path(std::string_view path) {
  std::string out(trim_unicode_white_space(path));
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

bool normalized_path_equals(std::string_view normalized, std::string_view path) {
  path = trim_unicode_white_space(path);
  if (path.size() != normalized.size()) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if ((path[i] == '/' ? '\\' : path[i]) != normalized[i]) return false;
  }
  return true;
}

bool names_equal_trimmed(std::string_view a, std::string_view b) {
  return ascii_iequals(trim_unicode_white_space(a), trim_unicode_white_space(b));
}

std::optional<std::string_view> last_path_component(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = path.size(); i > 0; --i) {
    if (is_separator(path[i - 1])) {
      start = i;
      break;
    }
  }
  std::string_view component = path.substr(start);
  if (start == 0 && is_drive_prefix(component)) component.remove_prefix(2);
  if (component.empty() || component == "." || component == "..") return std::nullopt;
  return component;
}

std::string_view executable_name_of(std::string_view path) {
  auto component = last_path_component(path);
  if (component && is_valid_utf8(*component)) return *component;
  return path;
}

bool is_absolute_windows_path(std::string_view path) {
  if (is_drive_prefix(path)) return path.size() >= 3 && is_separator(path[2]);
  // "\\server\share", "\\?\C:\..." and "\\.\device"; a lone root is drive-relative.
  return path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
         !is_separator(path[2]);
}

}  // namespace quellmark
