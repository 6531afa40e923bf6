/*
 * Writes action log entries as CSV text, one row per entry in the order given. Process names and
 * reasons pass through the quoting helper, and each timestamp is shifted by the UTC offset that
 * the caller's function gives for that moment.
 */
#include "ui/page_slots/action_log.h"

#include <cstdio>

#include "backend/file_dialog.h"

namespace quellmark {

namespace {

// Quoted when it holds a separator, a quote or a line break; quotes doubled.
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // A quote is written twice inside the quoted field, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string local_timestamp(std::uint64_t timestamp_ms, std::chrono::seconds offset) {
  const WallTime utc{std::chrono::milliseconds(timestamp_ms)};
  const long long local_ms = static_cast<long long>(timestamp_ms) +
                             std::chrono::duration_cast<std::chrono::milliseconds>(offset).count();
  // The remainder of a negative number is negative, so a day is added and the remainder taken
  // again: timestamp 0 at offset -1 h gives -3600, then 82800, which is 23:00.
  const long long seconds_of_day = ((local_ms / 1000) % 86400 + 86400) % 86400;
  // The sign is printed separately from the magnitude: -12600 seconds is -210 minutes, shown as
  // -03:30.
  const long long minutes = offset.count() / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%s %02lld:%02lld:%02lld.%03lld %c%02lld:%02lld",
                local_date_text(utc, offset).c_str(), seconds_of_day / 3600,
                seconds_of_day / 60 % 60, seconds_of_day % 60, ((local_ms % 1000) + 1000) % 1000,
                minutes < 0 ? '-' : '+', (minutes < 0 ? -minutes : minutes) / 60,
                (minutes < 0 ? -minutes : minutes) % 60);
  return text;
}

}  // namespace

void toggle_action_log_filter(ActionLogPage&, const ActionLogMessage&) {
  // The filters' meaning arrives with the page.
}

std::string export_action_log_csv(
    const std::vector<ActionLogEntry>& entries,
    const std::function<std::chrono::seconds(WallTime)>& utc_offset) {
  std::string csv = "sequence,timestamp,feature,process_id,process_name,action,result,reason\n";
  for (const ActionLogEntry& entry : entries) {
    const WallTime at{std::chrono::milliseconds(entry.timestamp_ms)};
    csv += std::to_string(entry.sequence) + ",";
    // Asked per entry, so rows on either side of a clock change get their own offset; without a
    // function the times are UTC.
    csv += local_timestamp(entry.timestamp_ms, utc_offset ? utc_offset(at) : std::chrono::seconds(0)) +
           ",";
    csv += std::string(action_log_feature_name(entry.feature)) + ",";
    // An entry without a process id leaves the field empty but keeps its comma, so later columns
    // stay aligned.
    csv += (entry.process_id ? std::to_string(*entry.process_id) : std::string()) + ",";
    csv += csv_field(entry.process_name) + ",";
    csv += std::string(action_result_verb(entry.result)) + ",";
    csv += std::string(action_result_past_form(entry.result)) + ",";
    csv += csv_field(entry.reason) + "\n";
  }
  return csv;
}

}  // namespace quellmark
