#pragma once

// The action log page's state, its message as the shell routes it, and the CSV export.

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "features/action_log.h"
#include "settings/enums.h"

namespace quellmark {

struct ActionLogMessage {
  // Kinds 0 to 5 edit the filters; 0 to 3 also scroll the list to its top.
  enum class Kind : std::uint8_t {
    Filter0 = 0,
    Filter1 = 1,
    Filter2 = 2,
    Filter3 = 3,
    Filter4 = 4,
    Filter5 = 5,
    ClearLog = 6,
    ExportCsv = 7,
    SetLogMode = 8,
  };
  Kind kind = Kind::ClearLog;
  std::uint8_t value = 0;
  ActionLogMode mode = ActionLogMode::Full;
};

struct ActionLogPage {
  std::string search;
  std::set<ActionResult> results{ActionResult::Apply, ActionResult::Restore, ActionResult::Skip,
                                 ActionResult::Fail};
  std::set<std::uint8_t> features = [] {
    std::set<std::uint8_t> ids;
    for (std::uint8_t id = 0; id <= 18; ++id)
      ids.insert(id);
    return ids;
  }();
  float scroll_offset = 0;
};

inline constexpr const char* kActionLogScrollId = "action-log";

void toggle_action_log_filter(ActionLogPage& page, const ActionLogMessage& message);

// Header row `sequence,timestamp,feature,process_id,process_name,action,result,reason` and one row
// per entry, the timestamp in local time as "%Y-%m-%d %H:%M:%S%.3f %:z".
std::string export_action_log_csv(
    const std::vector<ActionLogEntry>& entries,
    const std::function<std::chrono::seconds(WallTime)>& utc_offset);

}  // namespace quellmark
