#pragma once

// What the action log's table shows: the entries that pass the filters merged into rows, and
// the window of rows near the scroll offset that a view pass builds.

#include <cstddef>
#include <span>
#include <vector>

#include "features/action_log.h"
#include "ui/pages/action_log/state.h"

namespace quellmark {

// Entries of one cycle that differ only in the process, newest first; a row of several entries
// holds only entries with a process id, each id once.
struct ActionLogRow {
  std::vector<const ActionLogEntry*> entries;
};

// Newest row first. The entries must outlive the rows.
std::vector<ActionLogRow> build_action_log_rows(const ActionLogPageState& page,
                                                std::span<const ActionLogEntry> entries);

// A row and the rule under it.
inline constexpr float kActionLogRowPitch = 36;
inline constexpr std::size_t kActionLogOverscan = 8;

// Rows start to end - 1 are built; the spaces above and below keep the list at its full height.
struct ActionLogWindow {
  std::size_t rows = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  float top_space() const { return static_cast<float>(start) * kActionLogRowPitch; }
  float bottom_space() const { return static_cast<float>(rows - end) * kActionLogRowPitch; }
};
ActionLogWindow action_log_window(std::size_t rows, float offset, float height);

// Whether a scroll to `y`, with `visible_height` of the list showing, nears an edge of the
// built window beyond which more rows exist, so that the list must be built again.
bool action_log_scroll_leaves_window(const ActionLogWindow& window, float y, float visible_height);

// A process name, or "None" when it is blank, and the id in parentheses when there is one.
std::string process_entry_label(const ActionLogEntry& entry);

}  // namespace quellmark
