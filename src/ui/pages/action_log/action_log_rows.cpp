#include "ui/pages/action_log/action_log_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/widgets/status_panel.h"

namespace quellmark {

namespace {

template <class T>
bool contains(const std::vector<T>& list, T value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool joins(const ActionLogRow& row, const ActionLogEntry& entry) {
  const ActionLogEntry& first = *row.entries.front();
  if (!entry.process_id || !first.process_id) return false;
  if (first.feature != entry.feature || first.result != entry.result || first.reason != entry.reason)
    return false;
  return std::none_of(row.entries.begin(), row.entries.end(), [&](const ActionLogEntry* e) {
    return e->process_id == entry.process_id;
  });
}

// Whole rows of the pitch, saturating: a negative or not-a-number count is 0.
std::size_t row_count(double value) {
  if (!(value > 0)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::size_t>::max()))
    return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(value);
}

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

}  // namespace

std::vector<ActionLogRow> build_action_log_rows(const ActionLogPageState& page,
                                                std::span<const ActionLogEntry> entries) {
  std::vector<ActionLogRow> rows;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const ActionLogEntry& entry = *it;
    if (!contains(page.result_filter, entry.result) || !contains(page.feature_filter, entry.feature))
      continue;
    bool joined = false;
    // Only rows of the entry's own cycle, from the most recent one back.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      if (row->entries.front()->batch != entry.batch) break;
      if (joins(*row, entry)) {
        row->entries.push_back(&entry);
        joined = true;
        break;
      }
    }
    if (!joined) rows.push_back(ActionLogRow{{&entry}});
  }
  return rows;
}

ActionLogWindow action_log_window(std::size_t rows, float offset, float height) {
  const std::size_t first =
      std::min(rows, row_count(std::floor(std::max(static_cast<double>(offset), 0.0) /
                                          kActionLogRowPitch)));
  const std::size_t visible =
      row_count(std::ceil(std::max(static_cast<double>(height), 0.0) / kActionLogRowPitch));
  ActionLogWindow window;
  window.rows = rows;
  window.start = first < kActionLogOverscan ? 0 : first - kActionLogOverscan;
  window.end = std::min(rows, saturating_add(saturating_add(first, visible), kActionLogOverscan));
  return window;
}

bool action_log_scroll_leaves_window(const ActionLogWindow& window, float y,
                                     float visible_height) {
  const double top = static_cast<double>(window.start) * kActionLogRowPitch;
  const double bottom = static_cast<double>(window.end) * kActionLogRowPitch;
  if (window.start > 0 && y < top + kActionLogRowPitch) return true;
  return window.end < window.rows &&
         bottom - kActionLogRowPitch < static_cast<double>(y) + visible_height;
}

std::string process_entry_label(const ActionLogEntry& entry) {
  std::string label = ui::text_or_none_label(entry.process_name);
  if (entry.process_id) label += " (" + std::to_string(*entry.process_id) + ")";
  return label;
}

}  // namespace quellmark
