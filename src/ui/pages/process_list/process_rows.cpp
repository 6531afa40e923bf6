#include "ui/pages/process_list/process_rows.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/windows_path.h"
#include "observation/process_lists.h"
#include "toolkit/unicode.h"
#include "ui/strings/strings.h"

namespace quellmark {

namespace {

constexpr const char* kHeaderKeys[kProcessListColumnCount] = {
    "process_list.process_name", "process_list.pid",          "process_list.status",
    "process_list.cpu_usage",    "process_list.memory_usage", "process_list.user"};

std::string one_decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

const ProcessUsageSample* sample_of(const ProcessListState& state, std::uint32_t pid) {
  auto found = state.usage_samples.find(pid);
  return found == state.usage_samples.end() ? nullptr : &found->second;
}

// The summed working sets of the processes whose latest sample could read one.
std::optional<std::uint64_t> working_set_sum(const ProcessListState& state,
                                             std::span<const std::size_t> indices) {
  std::optional<std::uint64_t> sum;
  for (std::size_t i : indices) {
    const ProcessUsageSample* sample = sample_of(state, state.rows[i].pid);
    if (sample == nullptr || !sample->memory_valid) continue;
    sum = sum.value_or(0) + sample->working_set_bytes;
  }
  return sum;
}

// IEEE total order: negative zero below zero, so a row without any figure sorts just below
// rows at zero.
std::int32_t total_order_key(float value) {
  auto bits = std::bit_cast<std::int32_t>(value);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// What the sort column compares, computed once per row.
struct SortKey {
  std::string text;
  std::uint64_t number = 0;
};

SortKey sort_key(const ProcessListState& state, const ProcessListRow& row) {
  const ProcessSnapshotEntry& first = state.rows[row.row_indices.front()];
  switch (static_cast<ProcessListColumn>(state.sort_column)) {
    case ProcessListColumn::Name:
      return {toolkit::to_lower(first.name), 0};
    case ProcessListColumn::Pid:
      return {{}, first.pid};
    case ProcessListColumn::Status:
      return {std::string(process_status_key(state, row.row_indices)), 0};
    case ProcessListColumn::Cpu: {
      // Shifted into the unsigned range so the number compares as the total order does.
      const std::int64_t key = total_order_key(group_cpu_percent(state, row.row_indices));
      return {{}, static_cast<std::uint64_t>(key - std::numeric_limits<std::int32_t>::min())};
    }
    case ProcessListColumn::Memory:
      return {{}, working_set_sum(state, row.row_indices).value_or(0)};
    case ProcessListColumn::User:
      return {process_user_text(state, row.row_indices), 0};
  }
  return {};
}

// Negative, zero or positive as `a` sorts before, with or after `b` in ascending order.
int compare_keys(const SortKey& a, const SortKey& b) {
  if (a.number != b.number) return a.number < b.number ? -1 : 1;
  const int text = a.text.compare(b.text);
  return text < 0 ? -1 : (text > 0 ? 1 : 0);
}

bool sorts_before(const ProcessListState& state, const SortKey& ka, const std::string& group_a,
                  const SortKey& kb, const std::string& group_b) {
  const int order = compare_keys(ka, kb);
  if (order != 0) return state.sort_descending ? order > 0 : order < 0;
  return group_a < group_b;
}

toolkit::TextStyle fit_style() {
  toolkit::TextStyle style;
  style.family = "Segoe UI";
  style.weight = 400;
  style.size = 14;
  style.line_height = 1.3f * 14;
  return style;
}

}  // namespace

bool is_actionable_process(const ProcessSnapshotEntry& row, std::uint32_t own_process_id) {
  return row.image_path.has_value() && row.pid != 0 && row.pid != own_process_id &&
         row.can_set_information && row.critical != kMarkUnknown &&
         !is_builtin_protected_process(row);
}

bool any_actionable_process(std::span<const ProcessSnapshotEntry> rows,
                            std::uint32_t own_process_id) {
  return std::any_of(rows.begin(), rows.end(), [&](const ProcessSnapshotEntry& row) {
    return is_actionable_process(row, own_process_id);
  });
}

std::string process_group_key(const ProcessSnapshotEntry& row, bool group_by_app) {
  if (group_by_app && row.image_path) return normalize_process_path(row.image_path->text);
  return "pid:" + std::to_string(row.pid);
}

std::uint64_t process_row_key(const ProcessSnapshotEntry& row, bool is_child) {
  const std::uint64_t created = row.creation_time ? *row.creation_time : 0;
  std::uint64_t key = created * 0x9E3779B97F4A7C15ull;
  key ^= (static_cast<std::uint64_t>(row.pid) << 2) | (row.creation_time ? 2u : 0u) |
         (is_child ? 1u : 0u);
  return key * 0xBF58476D1CE4E5B9ull;
}

std::vector<std::uint64_t> process_row_keys(const ProcessListState& state) {
  std::vector<std::uint64_t> keys;
  keys.reserve(state.display_rows.size());
  for (const ProcessListRow& item : state.display_rows)
    keys.push_back(process_row_key(state.rows[item.row_indices.front()], item.is_child));
  return keys;
}

ProcessSelection process_selection_of(const ProcessListState& state, const ProcessListRow& row) {
  ProcessSelection selection;
  for (std::size_t i : row.row_indices) selection.rows.push_back(state.rows[i]);
  const ProcessSnapshotEntry& first = selection.rows.front();
  if (first.image_path) selection.executable_path = first.image_path->text;
  selection.name = first.name;
  selection.is_child = row.is_child;
  return selection;
}

std::string process_haystack(const ProcessSnapshotEntry& row) {
  std::string text = row.name;
  text += ' ';
  text += std::to_string(row.pid);
  text += ' ';
  if (row.image_path) text += row.image_path->text;
  text += ' ';
  if (row.user_name) text += *row.user_name;
  return toolkit::to_lower(text);
}

void rebuild_process_rows(ProcessListState& state, toolkit::TextMeasurer* text) {
  ++state.generation;
  const std::string needle = toolkit::to_lower(state.search_text);
  std::map<std::string, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < state.rows.size(); ++i) {
    const ProcessSnapshotEntry& row = state.rows[i];
    if (state.hide_inaccessible && !is_actionable_process(row, state.own_process_id)) continue;
    if (!needle.empty()) {
      const std::string& haystack =
          i < state.haystacks.size() ? state.haystacks[i] : process_haystack(row);
      if (haystack.find(needle) == std::string::npos) continue;
    }
    groups[process_group_key(row, state.group_by_app)].push_back(i);
  }

  struct Keyed {
    ProcessListRow row;
    SortKey key;
  };
  std::vector<Keyed> sorted;
  sorted.reserve(groups.size());
  for (auto& [key, indices] : groups) {
    ProcessListRow row{std::move(indices), key, false};
    SortKey sort = sort_key(state, row);
    sorted.push_back(Keyed{std::move(row), std::move(sort)});
  }
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Keyed& a, const Keyed& b) {
    return sorts_before(state, a.key, a.row.group_key, b.key, b.row.group_key);
  });

  state.display_rows.clear();
  for (Keyed& keyed : sorted) {
    const bool expanded =
        keyed.row.row_indices.size() >= 2 && state.expanded_groups.count(keyed.row.group_key) != 0;
    std::vector<std::size_t> members = expanded ? keyed.row.row_indices : std::vector<std::size_t>();
    const std::string group_key = keyed.row.group_key;
    state.display_rows.push_back(std::move(keyed.row));
    for (std::size_t index : members)
      state.display_rows.push_back(ProcessListRow{{index}, group_key, true});
  }

  state.row_offsets.resize(state.display_rows.size() + 1);
  for (std::size_t i = 0; i < state.row_offsets.size(); ++i)
    state.row_offsets[i] = kProcessRowHeight * static_cast<float>(i);
  state.row_keys = process_row_keys(state);

  if (state.display_rows.empty() || text == nullptr) return;
  for (std::size_t c = 0; c < kProcessListColumnCount; ++c) {
    if (!state.column_widths[c])
      state.column_widths[c] = column_auto_fit_width(state, static_cast<ProcessListColumn>(c), *text);
  }
}

std::string_view process_status_key(const ProcessListState& state,
                                    std::span<const std::size_t> indices) {
  auto all = [&](auto test) {
    return std::all_of(indices.begin(), indices.end(),
                       [&](std::size_t i) { return test(state.rows[i]); });
  };
  auto any = [&](auto test) {
    return std::any_of(indices.begin(), indices.end(),
                       [&](std::size_t i) { return test(state.rows[i]); });
  };
  if (all([](const ProcessSnapshotEntry& r) { return is_builtin_protected_process(r); }))
    return "process_list.status_system_protected";
  if (!any([](const ProcessSnapshotEntry& r) { return r.can_set_information; }))
    return "process_list.status_access_denied";
  if (!any([&](const ProcessSnapshotEntry& r) {
        return is_actionable_process(r, state.own_process_id);
      }))
    return "process_list.status_unavailable";
  if (any([&](const ProcessSnapshotEntry& r) {
        return std::find(state.suspended_pids.begin(), state.suspended_pids.end(), r.pid) !=
               state.suspended_pids.end();
      }))
    return "process_list.status_suspended";
  if (any([&](const ProcessSnapshotEntry& r) {
        const ProcessUsageSample* sample = sample_of(state, r.pid);
        return sample != nullptr && sample->efficiency_mode == kMarkYes;
      }))
    return "process_list.status_efficiency_mode";
  return "process_list.status_active";
}

float group_cpu_percent(const ProcessListState& state, std::span<const std::size_t> indices) {
  float sum = -0.0f;
  for (std::size_t i : indices) {
    auto found = state.cpu_percent.find(state.rows[i].pid);
    if (found != state.cpu_percent.end()) sum += found->second;
  }
  return sum;
}

std::string process_user_text(const ProcessListState& state, std::span<const std::size_t> indices) {
  const ProcessSnapshotEntry& first = state.rows[indices.front()];
  const bool agree = std::all_of(indices.begin(), indices.end(), [&](std::size_t i) {
    const ProcessSnapshotEntry& row = state.rows[i];
    return row.user_name == first.user_name && row.session_id == first.session_id;
  });
  if (!agree) return translate_or_key("process_list.multiple_users");
  std::string text =
      first.user_name ? *first.user_name : translate_or_key("process_list.user_unavailable");
  text += " / S";
  text += first.session_id ? std::to_string(*first.session_id) : std::string("?");
  return text;
}

std::string process_cell_text(const ProcessListState& state, std::span<const std::size_t> indices,
                              ProcessListColumn column) {
  const ProcessSnapshotEntry& first = state.rows[indices.front()];
  switch (column) {
    case ProcessListColumn::Name:
      return first.name;
    case ProcessListColumn::Pid:
      return indices.size() == 1 ? std::to_string(first.pid)
                                 : std::to_string(indices.size()) + " x";
    case ProcessListColumn::Status:
      return std::string(process_status_key(state, indices));
    case ProcessListColumn::Cpu: {
      const bool known = std::any_of(indices.begin(), indices.end(), [&](std::size_t i) {
        return state.cpu_percent.count(state.rows[i].pid) != 0;
      });
      if (!known) return translate_or_key("common.unknown");
      return one_decimal(group_cpu_percent(state, indices)) + "%";
    }
    case ProcessListColumn::Memory: {
      const std::optional<std::uint64_t> sum = working_set_sum(state, indices);
      if (!sum) return translate_or_key("common.unknown");
      if (state.metrics_as_percentage) {
        if (!state.total_memory || *state.total_memory == 0)
          return translate_or_key("common.unknown");
        return one_decimal(static_cast<double>(*sum) / static_cast<double>(*state.total_memory) *
                           100.0) +
               "%";
      }
      return one_decimal(static_cast<double>(*sum) / 1048576.0) + " MiB";
    }
    case ProcessListColumn::User:
      return process_user_text(state, indices);
  }
  return {};
}

bool compare_process_rows(const ProcessListState& state, const ProcessListRow& a,
                          const ProcessListRow& b) {
  return sorts_before(state, sort_key(state, a), a.group_key, sort_key(state, b), b.group_key);
}

std::string column_header_label(ProcessListColumn column) {
  return translate_or_key(kHeaderKeys[static_cast<std::size_t>(column) % kProcessListColumnCount]);
}

float column_auto_fit_width(const ProcessListState& state, ProcessListColumn column,
                            toolkit::TextMeasurer& text) {
  const toolkit::TextStyle style = fit_style();
  const float inf = std::numeric_limits<float>::infinity();
  auto width_of = [&](std::string_view s) {
    return text.measure(s, style, inf, toolkit::TextWrap::None).width;
  };
  float widest = width_of(column_header_label(column)) + 44;
  for (const ProcessListRow& row : state.display_rows) {
    std::string cell = process_cell_text(state, row.row_indices, column);
    float margin = 12;
    if (column == ProcessListColumn::Name) margin = row.is_child ? 76 : 56;
    if (column == ProcessListColumn::Status) {
      cell = translate_or_key(cell);
      margin = 32;
    }
    const float width = width_of(cell) + margin;
    if (!std::isnan(width)) widest = std::max(widest, width);
  }
  return std::ceil(widest);
}

std::unordered_map<std::uint32_t, float> compute_cpu_percentages(
    const std::map<std::uint32_t, ProcessUsageSample>& samples,
    const std::map<std::uint32_t, ProcessUsageSample>& previous, std::uint32_t processors) {
  const double count = processors == 0 ? 1.0 : static_cast<double>(processors);
  std::unordered_map<std::uint32_t, float> percent;
  percent.reserve(samples.size());
  // Both are ordered by pid: one walk over each instead of a search per process.
  auto before = previous.begin();
  for (const auto& [pid, sample] : samples) {
    while (before != previous.end() && before->first < pid) ++before;
    if (before == previous.end()) break;
    if (before->first != pid || before->second.creation_time != sample.creation_time) continue;
    const auto elapsed = sample.sampled_at - before->second.sampled_at;
    const auto units = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100);
    if (units < 1 || sample.cpu_time < before->second.cpu_time) continue;
    const double used = static_cast<double>(sample.cpu_time - before->second.cpu_time);
    const double value = used / (count * static_cast<double>(units)) * 100.0;
    percent[pid] = static_cast<float>(std::min(value, 100.0));
  }
  return percent;
}

}  // namespace quellmark
