#pragma once

// The action log page as the shell holds it: its state, its message, and the calls the shell
// makes (the filters' update, the page and its side panel, the CSV export). The page's own code
// lives in src/ui/pages/action_log/.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "features/action_log.h"
#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "platform/time_zone.h"
#include "toolkit/text.h"
#include "settings/enums.h"
#include "settings/settings_store.h"
#include "toolkit/task.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/select.h"

namespace quellmark {

struct ActionLogMessage {
  // `result` and `feature` are the enums' codes as the checkboxes send them.
  struct ToggleResult {
    std::uint8_t result = 0;
    bool checked = false;
  };
  struct ToggleFeature {
    std::uint8_t feature = 0;
    bool checked = false;
  };
  struct SetAllResults {
    bool all = false;
  };
  struct SetAllFeatures {
    bool all = false;
  };
  struct Scrolled {
    float offset = 0;
  };
  struct RowPressed {};
  struct ClearLog {};
  struct ExportCsv {};
  struct SetLogMode {
    ActionLogMode mode = ActionLogMode::Full;
  };
  // The export dialog's answer; none when it was closed.
  struct ExportPathChosen {
    std::optional<std::string> path;
  };
  std::variant<ToggleResult, ToggleFeature, SetAllResults, SetAllFeatures, Scrolled, RowPressed,
               ClearLog, ExportCsv, SetLogMode, ExportPathChosen>
      value;
};

// Features 0 to 18 are offered; Home's entries (19) are never shown.
inline constexpr std::uint8_t kActionLogFilterFeatures = 19;

std::vector<ActionResult> all_action_results();
std::vector<ActionLogFeature> all_filter_features();

struct ActionLogPageState {
  std::vector<ActionResult> result_filter = all_action_results();
  std::vector<ActionLogFeature> feature_filter = all_filter_features();
  // The list's vertical offset in pixels; its scroll guard writes it as the list scrolls.
  ui::ProgressCell scroll_offset{0};
};

inline constexpr const char* kActionLogScrollId = "action-log";

// An option of the log detail select: the mode's translated name and the mode.
using ActionLogModeOption = ui::LabeledChoice<ActionLogMode>;
ActionLogModeOption action_log_mode_option(ActionLogMode mode);

// The filters (each resets the offset) and the offset; the other messages change nothing here.
// True when a filter changed, so the list goes back to its top.
bool toggle_action_log_filter(ActionLogPageState& page, const ActionLogMessage& message);

// Every message of the page: the filters, the list's offset, and the log cleared, exported or
// its detail chosen (an edit of the store's draft).
PageOutcome update_action_log(ActionLogPageState& page, SettingsStore& store,
                              const ActionLogMessage& message);

// The table of the entries (oldest first) that pass the filters, newest row first, for the size
// the page is offered; only the rows near the offset are built.
toolkit::Element action_log_page_view(const ActionLogPageState& page,
                                      std::span<const ActionLogEntry> entries,
                                      std::span<const RunningApp> running_apps,
                                      platform::PathResolver& paths,
                                      const platform::LocalTimeZone& zone,
                                      toolkit::TextMeasurer& measurer, float width, float height);

// The side panel: log detail, the two filters, Clear and Export.
toolkit::Element action_log_toolbar_view(const ActionLogPageState& page, ActionLogMode mode,
                                         bool has_entries, bool has_summary);

// The whole log as CSV, oldest first: the header record and one record per entry, each ended
// by a line feed, the timestamp in local time as "%Y-%m-%d %H:%M:%S%.3f %:z".
std::string export_action_log_csv(std::span<const ActionLogEntry> entries,
                                  const platform::LocalTimeZone& zone);

}  // namespace quellmark
