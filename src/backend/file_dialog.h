#pragma once

// The four file dialogs the interface opens: settings export and import, an executable for a
// rule, and the action log's CSV export. Their texts are translation keys; the interface looks
// them up when it opens the dialog.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "platform/shell.h"

namespace quellmark {

struct FileDialogSpec {
  platform::FileDialogRequest::Kind kind = platform::FileDialogRequest::Kind::Open;
  std::string_view title_key;
  std::string_view filter_key;
  std::vector<std::string> extensions;
  bool starts_in_settings_directory = false;
  std::optional<std::string> file_name;
};

// The local date "YYYY-MM-DD" of a UTC instant, given the zone's offset then.
std::string local_date_text(WallTime utc, std::chrono::seconds utc_offset);

FileDialogSpec settings_export_dialog(std::string_view local_date);
FileDialogSpec settings_import_dialog();
FileDialogSpec executable_dialog();
FileDialogSpec action_log_export_dialog(std::string_view local_date);

// Whether the file name's extension (the text after its last dot, not a leading one) is "exe"
// in any letter case.
bool has_exe_extension(std::string_view path);

}  // namespace quellmark
