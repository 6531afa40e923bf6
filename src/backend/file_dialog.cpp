#include "backend/file_dialog.h"

#include <cstdio>

#include "core/text.h"
#include "core/windows_path.h"

namespace quellmark {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t days, int& year, unsigned& month, unsigned& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

std::string local_date_text(WallTime utc, std::chrono::seconds utc_offset) {
  const auto seconds =
      std::chrono::floor<std::chrono::seconds>(utc.time_since_epoch()) + utc_offset;
  const std::int64_t days = std::chrono::floor<std::chrono::days>(seconds).count();
  int year;
  unsigned month, day;
  civil_from_days(days, year, month, day);
  char text[32];  // room for any int year, so -O2 sees no truncation
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, month, day);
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
  if (dot == std::string_view::npos || dot == 0) return false;
  return ascii_iequals(name.substr(dot + 1), "exe");
}

}  // namespace quellmark
