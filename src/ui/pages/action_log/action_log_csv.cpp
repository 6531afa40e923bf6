// The action log as a CSV file: every entry the interface holds, oldest first, with the feature's
// navigation label in the interface's language and the result's fixed English words.

#include <cstdio>
#include <cstdlib>

#include "ui/pages/action_log/state.h"
#include "ui/strings/strings.h"
#include "ui/widgets/status_panel.h"

namespace quellmark {

namespace {

// Spreadsheets run a cell that starts with one of these as a formula.
bool opens_as_formula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// Quoted only when it holds a separator, a quote or a line break, quotes doubled. Text from other
// programs that would start a formula gets a leading quote mark, inside the quotes when quoted.
void append_text_field(std::string& out, std::string_view text) {
  const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos;
  if (quoted) out += '"';
  if (opens_as_formula(text)) out += '\'';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  if (quoted) out += '"';
}

std::string timestamp_field(std::uint64_t timestamp_ms, const platform::LocalTimeZone& zone) {
  const std::optional<ui::LogLocalTime> at = ui::log_local_time(timestamp_ms, zone);
  if (!at) return std::to_string(timestamp_ms);
  const long long offset_minutes = at->utc_offset.count() / 60;
  const long long magnitude = std::llabs(offset_minutes);
  char text[80];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u.%03u %c%02lld:%02lld",
                static_cast<long long>(at->local.year), at->local.month, at->local.day,
                at->local.hour, at->local.minute, at->local.second, at->local.millisecond,
                offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

}  // namespace

std::string export_action_log_csv(std::span<const ActionLogEntry> entries,
                                  const platform::LocalTimeZone& zone) {
  std::string csv;
  csv.reserve(128 * (entries.size() + 1));
  csv += "sequence,timestamp,feature,process_id,process_name,action,result,reason\n";
  for (const ActionLogEntry& entry : entries) {
    csv += std::to_string(entry.sequence);
    csv += ',';
    csv += timestamp_field(entry.timestamp_ms, zone);
    csv += ',';
    append_text_field(csv, translate_or_key(action_log_feature_nav_key(entry.feature)));
    csv += ',';
    if (entry.process_id) csv += std::to_string(*entry.process_id);
    csv += ',';
    append_text_field(csv, entry.process_name);
    csv += ',';
    csv += action_result_verb(entry.result);
    csv += ',';
    csv += action_result_past_form(entry.result);
    csv += ',';
    append_text_field(csv, entry.reason);
    csv += '\n';
  }
  return csv;
}

}  // namespace quellmark
