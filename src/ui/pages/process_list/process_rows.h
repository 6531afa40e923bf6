#pragma once

// The rows the process table shows: the snapshot filtered by the search and the
// hide-inaccessible switch, grouped by executable, sorted, with the members of expanded groups
// under their group; each cell's text, the status of a row and the width that fits a column.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "observation/process_usage.h"
#include "toolkit/text.h"
#include "ui/pages/process_list/state.h"

namespace quellmark {

inline constexpr float kProcessRowHeight = 36;
inline constexpr std::array<float, kProcessListColumnCount> kColumnMinimumWidths{160, 80, 140,
                                                                                  80,  100, 100};

// A process the page may act on: it has an image path, is neither the idle process nor the
// program itself, allows its information to be set, has a known critical mark and is not
// protected.
bool is_actionable_process(const ProcessSnapshotEntry& row, std::uint32_t own_process_id);
// The process opened, but whether it is critical could not be read ("Unverifiable", not
// "Access denied").
bool process_state_unverifiable(const ProcessSnapshotEntry& row);
bool any_actionable_process(std::span<const ProcessSnapshotEntry> rows,
                            std::uint32_t own_process_id);

// The normalised image path with grouping on, else "pid:" and the process id.
std::string process_group_key(const ProcessSnapshotEntry& row, bool group_by_app);

// What the table keys a row by: its process instance and whether it is a group's member.
std::uint64_t process_row_key(const ProcessSnapshotEntry& row, bool is_child);
std::vector<std::uint64_t> process_row_keys(const ProcessListPageState& state);

// What acting on a display row acts on: its processes, the first one's path and name.
ProcessSelection process_selection_of(const ProcessListPageState& state, const ProcessListRow& row);

// File name, pid, image path and user name joined by blanks, lower-cased.
std::string process_haystack(const ProcessSnapshotEntry& row);

// Recomputes the display rows, their offsets and the widths not fitted yet; moves the
// generation on. The widths are fitted only while `text` is given.
void rebuild_process_rows(ProcessListPageState& state, toolkit::TextMeasurer* text);

std::string process_cell_text(const ProcessListPageState& state,
                              std::span<const std::size_t> indices, ProcessListColumn column);
std::string_view process_status_key(const ProcessListPageState& state,
                                    std::span<const std::size_t> indices);
std::string process_user_text(const ProcessListPageState& state,
                              std::span<const std::size_t> indices);
float group_cpu_percent(const ProcessListPageState& state, std::span<const std::size_t> indices);
bool compare_process_rows(const ProcessListPageState& state, const ProcessListRow& a,
                          const ProcessListRow& b);

std::string column_header_label(ProcessListColumn column);
float column_auto_fit_width(const ProcessListPageState& state, ProcessListColumn column,
                            toolkit::TextMeasurer& text);

// CPU use per process id since the previous samples of the same instances, in percent of the
// whole machine (at most 100); instances without a previous sample get none. The first form
// refills `percent`, keeping its storage.
void compute_cpu_percentages(const std::map<std::uint32_t, ProcessUsageSample>& samples,
                             const std::map<std::uint32_t, ProcessUsageSample>& previous,
                             std::uint32_t processors, ProcessCpuPercent& percent);
ProcessCpuPercent compute_cpu_percentages(
    const std::map<std::uint32_t, ProcessUsageSample>& samples,
    const std::map<std::uint32_t, ProcessUsageSample>& previous, std::uint32_t processors);

}  // namespace quellmark
