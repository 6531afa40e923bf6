#include "settings/run_at_login.h"

#include <cstdio>

#include "core/text.h"

namespace quellmark {

namespace {

constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;

bool not_found(const platform::OsError& error) {
  return error.code == kFileNotFound || error.code == kPathNotFound;
}

StartupRegistrationResult failure(std::string text) {
  return err(StartupRegistrationError{std::move(text)});
}

// The extension as a quoted string literal, so odd characters stay visible in the message.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char code[12];
          std::snprintf(code, sizeof code, "\\u{%x}", c);
          out += code;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    i += length;
  }
  return true;
}

std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

RunExtensionVerdict check_run_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..")
    return {RunExtensionCheck::NoExtension, {}};
  const std::string_view extension = name.substr(dot + 1);
  if (!valid_utf8(extension)) return {RunExtensionCheck::NoExtension, {}};
  const std::string lower = ascii_lowercase(extension);
  if (lower == "exe" || lower == "com") return {RunExtensionCheck::Accepted, {}};
  return {RunExtensionCheck::Unexpected, std::string(extension)};
}

StartupRegistrationResult RunAtLogin::sync_run_at_login(bool enabled) {
  return enabled ? register_executable() : unregister();
}

StartupRegistrationResult RunAtLogin::register_executable() {
  Result<std::string> executable = self_.executable_path();
  if (!executable)
    return failure("failed to read Quellmark executable path: " + executable.error().message);
  platform::OsResult<std::string> canonical = paths_.final_path(*executable);
  if (!canonical)
    return failure("failed to resolve Quellmark executable path: " + canonical.error().message);
  if (paths_.path_kind(*canonical) != platform::PathKind::File)
    return failure("Quellmark executable path is not a file.");
  const RunExtensionVerdict verdict = check_run_extension(file_name_of(*canonical));
  if (verdict.check == RunExtensionCheck::NoExtension)
    return failure("Quellmark executable path has no extension.");
  if (verdict.check == RunExtensionCheck::Unexpected)
    return failure("Quellmark executable path has unexpected extension (" +
                   quoted(verdict.extension) + ").");

  auto key = registry_.create_current_user_key(kRunKeyPath, platform::registry_access::kAllAccess);
  if (!key) return failure("Failed to create startup registry key: " + key.error().message);
  auto written = registry_.set_registry_value(**key, kRunValueName,
                                              platform::registry_text_value("\"" + *canonical + "\""));
  if (!written) return failure("Failed to write startup registry value: " + written.error().message);
  return {};
}

StartupRegistrationResult RunAtLogin::unregister() {
  auto key = registry_.open_key(platform::RegistryRoot::CurrentUser, kRunKeyPath,
                                platform::registry_access::kSetValue);
  if (!key) {
    if (not_found(key.error())) return {};
    return failure("Failed to open startup registry key: " + key.error().message);
  }
  auto deleted = registry_.delete_value(**key, kRunValueName);
  if (!deleted && !not_found(deleted.error()))
    return failure("Failed to delete startup registry value: " + deleted.error().message);
  return {};
}

}  // namespace quellmark
