/*
 * Moves Settings between memory and a TOML file. Loading and importing share one path, a
 * size-capped read and then a parse, and differ in whether a missing file counts as defaults.
 * Saving and exporting share the other: validate, render, then write atomically; they differ in
 * where the path comes from and in the words that start an error. SettingsFilePersistence forwards
 * to the free functions and adds only its fixed folder.
 */
#include "settings/settings_file.h"

#include "core/paths.h"
#include "platform/files.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"
#include "settings/toml/reader.h"
#include "settings/validation.h"

namespace quellmark {

namespace {

std::string file_failure(std::string_view template_start, std::string_view path,
                         std::string_view error) {
  std::string text(template_start);
  text += path;
  text += ": ";
  text += error;
  return text;
}

// Read and parse; `missing_is_default` turns a file that does not exist into the defaults.
Result<Settings> read_settings(std::string_view path, bool missing_is_default) {
  // A file larger than any document is refused before it is read, so it costs no memory.
  platform::OsResult<std::string> text = platform::read_utf8_file(path, tomldoc::kMaxDocumentBytes);
  if (!text) {
    // Only NotFound can mean defaults. A file that exists but cannot be read stays an error, so a
    // caller does not mistake it for a first start.
    if (missing_is_default && text.error().kind == platform::OsErrorKind::NotFound) {
      return default_settings();
    }
    return fail(file_failure("Failed to read ", path, text.error().message));
  }
  // Parse failures already start with their own text and path, so no prefix is added here.
  return parse_settings_toml(path, *text);
}

}  // namespace

std::string choose_settings_directory(const Result<std::string>& executable_directory,
                                      const platform::OsResult<std::string>& working_directory) {
  // A lookup that succeeds with an empty string counts as failed, because it names no folder.
  if (executable_directory && !executable_directory->empty()) return *executable_directory;
  if (working_directory && !working_directory->empty()) return *working_directory;
  return ".";
}

std::string settings_directory(const platform::SelfProcess& self) {
  Result<std::string> executable = platform::executable_directory(self);
  // Returning early saves the working-directory lookup when the executable's folder is known.
  if (executable && !executable->empty()) return *executable;
  return choose_settings_directory(executable, platform::current_directory());
}

std::string settings_file_path(std::string_view directory) {
  return path_to_utf8(path_from_utf8(directory) / path_from_utf8(kSettingsFileName));
}

platform::OsResult<void> write_settings_toml(std::string_view path, const Settings& settings) {
  // Refused configurations never reach the disk, not even as a temporary file.
  if (Result<void> valid = validate_dynamic_resource_zones_in_settings(settings); !valid) {
    // The refusal does not come from the system, so it carries code 0 and puts its reason in the
    // message, which save and export append to their own text.
    return platform::os_error(platform::OsErrorKind::Failed, 0, valid.error().message);
  }
  Result<std::string> document = settings_toml_text(settings);
  if (!document) {
    return platform::os_error(platform::OsErrorKind::Failed, 0, document.error().message);
  }
  return platform::write_file_atomically(path, *document);
}

Result<Settings> load_settings_file(std::string_view directory) {
  return read_settings(settings_file_path(directory), /*missing_is_default=*/true);
}

Result<void> save_settings_file(std::string_view directory, const Settings& settings) {
  const std::string path = settings_file_path(directory);
  platform::OsResult<void> written = write_settings_toml(path, settings);
  if (!written) return fail(file_failure("Failed to save ", path, written.error().message));
  return {};
}

Result<Settings> import_settings_file(std::string_view path) {
  return read_settings(path, /*missing_is_default=*/false);
}

Result<void> export_settings_file(std::string_view path, const Settings& settings) {
  platform::OsResult<void> written = write_settings_toml(path, settings);
  if (!written) return fail(file_failure("Failed to export ", path, written.error().message));
  return {};
}

Result<Settings> SettingsFilePersistence::load_settings_file() {
  return quellmark::load_settings_file(directory_);
}

Result<void> SettingsFilePersistence::save_settings_file(const Settings& settings) {
  return quellmark::save_settings_file(directory_, settings);
}

Result<Settings> SettingsFilePersistence::import_settings_file(std::string_view path) {
  // The qualifier matters: an unqualified call would find this member instead of the free function
  // and recurse without end. The same holds for the export below.
  return quellmark::import_settings_file(path);
}

Result<void> SettingsFilePersistence::export_settings_file(std::string_view path,
                                                           const Settings& settings) {
  return quellmark::export_settings_file(path, settings);
}

}  // namespace quellmark
