#include "settings/run_at_login.h"

#include "core/message_text.h"
#include "core/text.h"
#include "core/windows_path.h"

namespace quellmark {

namespace {

bool not_found(const platform::OsError& error) {
  return error.kind == platform::OsErrorKind::NotFound;
}

StartupRegistrationResult failure(std::string text) {
  return err(StartupRegistrationError{std::move(text)});
}

// The extension as a quoted string literal, so odd characters stay visible in the message.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  append_escaped(out, text);
  return out + "\"";
}

}  // namespace

RunExtensionVerdict check_run_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..")
    return {RunExtensionCheck::NoExtension, {}};
  const std::string_view extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return {RunExtensionCheck::NoExtension, {}};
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
  const RunExtensionVerdict verdict =
      check_run_extension(last_path_component(*canonical).value_or(std::string_view()));
  if (verdict.check == RunExtensionCheck::NoExtension)
    return failure("Quellmark executable path has no extension.");
  if (verdict.check == RunExtensionCheck::Unexpected)
    return failure("Quellmark executable path has unexpected extension (" +
                   quoted(verdict.extension) + ").");

  auto key = registry_.create_current_user_key(kRunKeyPath, platform::RegistryAccess::AllAccess);
  if (!key) return failure("Failed to create startup registry key: " + key.error().message);
  auto written = registry_.set_registry_value(**key, kRunValueName,
                                              platform::registry_text_value("\"" + *canonical + "\""));
  if (!written) return failure("Failed to write startup registry value: " + written.error().message);
  return {};
}

StartupRegistrationResult RunAtLogin::unregister() {
  auto key = registry_.open_key(platform::RegistryRoot::CurrentUser, kRunKeyPath,
                                platform::RegistryAccess::SetValue);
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
