/*
 * Builds the specs the interface opens its file dialogs from, and checks a chosen path for the exe
 * extension. The export specs take a date text, which local_date_text produces from a UTC instant
 * and a zone offset; the functions share no state.
 */
#include "backend/file_dialog.h"

#include <cstdio>

#include "core/text.h"
#include "core/windows_path.h"

namespace quellmark {

std::string local_date_text(WallTime utc, std::chrono::seconds utc_offset) {
  // The offset is added before the floor to whole days, so the date changes at local midnight.
  // Floor rounds down below zero too: one second before the epoch is day -1, where truncation
  // would give day 0.
  const auto seconds =
      std::chrono::floor<std::chrono::seconds>(utc.time_since_epoch()) + utc_offset;
  const std::int64_t days = std::chrono::floor<std::chrono::days>(seconds).count();
  const CivilTime date = civil_from_days(days);
  char text[48];  // room for any year, so -O2 sees no truncation
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year),
                date.month, date.day);
  return text;
}

FileDialogSpec settings_export_dialog(std::string_view local_date) {
  return {platform::FileDialogRequest::Kind::Save, "settings.export_settings",
          "settings.settings_files", {"toml"}, true,
          "quellmark_0.9.1-alpha_" + std::string(local_date) + ".toml"};
}

FileDialogSpec settings_import_dialog() {
  return {platform::FileDialogRequest::Kind::Open, "settings.import_settings",
          "settings.settings_files", {"toml"}, true, "settings.toml"};
}

FileDialogSpec executable_dialog() {
  return {platform::FileDialogRequest::Kind::Open, "common.select_executable",
          "common.executable_files", {"exe"}, false, std::nullopt};
}

FileDialogSpec action_log_export_dialog(std::string_view local_date) {
  return {platform::FileDialogRequest::Kind::Save, "action_log.export_csv", "action_log.csv_files",
          {"csv"}, true, "quellmark_action_log_0.9.1-alpha_" + std::string(local_date) + ".csv"};
}

bool has_exe_extension(std::string_view path) {
  const std::string_view name = executable_name_of(path);
  const std::size_t dot = name.rfind('.');
  // A name without a dot or with just a leading one, such as ".exe", has no extension; "tool.EXE"
  // passes and "tool.exe.bak" does not.
  if (dot == std::string_view::npos || dot == 0) return false;
  return ascii_iequals(name.substr(dot + 1), "exe");
}

}  // namespace quellmark
