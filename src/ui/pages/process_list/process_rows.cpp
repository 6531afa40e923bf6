#include "ui/pages/process_list/process_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/text.h"
#include "core/windows_path.h"
#include "observation/process_lists.h"
#include "toolkit/controls.h"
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

const ProcessUsageSample* sample_of(const ProcessListPageState& state, std::uint32_t pid) {
  auto found = state.usage_samples.find(pid);
  return found == state.usage_samples.end() ? nullptr : &found->second;
}

// The summed working sets of the processes whose latest sample could read one.
std::optional<std::uint64_t> working_set_sum(const ProcessListPageState& state,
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

// The status keys, by what process_status_key tells apart.
enum class RowStatus : std::uint8_t {
  SystemProtected,
  AccessDenied,
  Unverifiable,
  Unavailable,
  Suspended,
  EfficiencyMode,
  Active
};
constexpr std::array<std::string_view, 7> kStatusKeys{
    "process_list.status_system_protected", "process_list.status_access_denied",
    "process_list.status_unverifiable",     "process_list.status_unavailable",
    "process_list.status_suspended",        "process_list.status_efficiency_mode",
    "process_list.status_active"};

// The Status column sorts by the keys' text; each status's place in that order, so that a sort
// compares a number instead.
constexpr std::array<std::uint8_t, 7> kStatusTextRank = [] {
  std::array<std::uint8_t, 7> rank{};
  for (std::size_t i = 0; i < kStatusKeys.size(); ++i) {
    for (std::string_view other : kStatusKeys) rank[i] += other < kStatusKeys[i] ? 1 : 0;
  }
  return rank;
}();

// Everything is_actionable_process asks but the protected lists, which cost the most.
bool actionable_unless_protected(const ProcessSnapshotEntry& row, std::uint32_t own_process_id) {
  return row.image_path.has_value() && row.pid != 0 && row.pid != own_process_id &&
         row.can_set_information && row.critical != kMarkUnknown;
}

// One walk over the rows, asking the protected lists at most once a row.
RowStatus row_status(const ProcessListPageState& state, std::span<const std::size_t> indices) {
  bool all_protected = true;
  bool any_can_set = false;
  bool any_actionable = false;
  bool any_unverifiable = false;
  for (std::size_t i : indices) {
    const ProcessSnapshotEntry& row = state.rows[i];
    any_unverifiable = any_unverifiable || process_state_unverifiable(row);
    const bool candidate = !any_actionable && actionable_unless_protected(row, state.own_process_id);
    if (all_protected || candidate) {
      const bool is_protected = is_builtin_protected_process(row);
      all_protected = all_protected && is_protected;
      any_actionable = any_actionable || (candidate && !is_protected);
    }
    any_can_set = any_can_set || row.can_set_information;
  }
  if (all_protected) return RowStatus::SystemProtected;
  // Opened, yet whether it is critical could not be read: Windows refused nothing.
  if (!any_can_set) return any_unverifiable ? RowStatus::Unverifiable : RowStatus::AccessDenied;
  if (!any_actionable) return RowStatus::Unavailable;
  for (std::size_t i : indices) {
    const std::uint32_t pid = state.rows[i].pid;
    if (std::find(state.suspended_pids.begin(), state.suspended_pids.end(), pid) !=
        state.suspended_pids.end())
      return RowStatus::Suspended;
  }
  for (std::size_t i : indices) {
    const ProcessUsageSample* sample = sample_of(state, state.rows[i].pid);
    if (sample != nullptr && sample->efficiency_mode == kMarkYes) return RowStatus::EfficiencyMode;
  }
  return RowStatus::Active;
}

// What the sort column compares, computed once per display row. `text_word` may stand for
// the text's order among the keys of one rebuild (see text_word); zero leaves it to the text.
struct SortKey {
  std::string text;
  std::uint64_t number = 0;
  std::uint64_t text_word = 0;
};

// Lower-cased as toolkit::to_lower does, without its decoding when the name is ASCII, as
// nearly every one is.
std::string lower_name(std::string_view name) {
  if (std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; }))
    return toolkit::to_lower(name);
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

SortKey sort_key(const ProcessListPageState& state, std::span<const std::size_t> indices) {
  const ProcessSnapshotEntry& first = state.rows[indices.front()];
  switch (static_cast<ProcessListColumn>(state.sort_column)) {
    case ProcessListColumn::Name:
      return {lower_name(first.name), 0};
    case ProcessListColumn::Pid:
      return {{}, first.pid};
    case ProcessListColumn::Status:
      return {{}, kStatusTextRank[static_cast<std::size_t>(row_status(state, indices))]};
    case ProcessListColumn::Cpu: {
      // Shifted into the unsigned range so the number compares as the total order does.
      const std::int64_t key = total_order_key(group_cpu_percent(state, indices));
      return {{}, static_cast<std::uint64_t>(key - std::numeric_limits<std::int32_t>::min())};
    }
    case ProcessListColumn::Memory:
      return {{}, working_set_sum(state, indices).value_or(0)};
    case ProcessListColumn::User:
      return {process_user_text(state, indices), 0};
  }
  return {};
}

// The text a row is grouped by before it is normalised: its image path with grouping on, else
// "pid:" and its id, written into `buffer`.
std::string_view raw_group_key(const ProcessSnapshotEntry& row, bool group_by_app,
                               std::array<char, 16>& buffer) {
  if (group_by_app && row.image_path) return row.image_path->text;
  std::memcpy(buffer.data(), "pid:", 4);
  const char* end = std::to_chars(buffer.data() + 4, buffer.data() + buffer.size(), row.pid).ptr;
  return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

// A hash of normalize_process_path(raw) without building it.
std::uint64_t normalized_key_hash(std::string_view raw) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : trim_unicode_white_space(raw)) {
    hash ^= static_cast<unsigned char>(c == '/' ? '\\' : c);
    hash *= 1099511628211ull;
  }
  return hash ^ (hash >> 29);
}

// The visible rows' groups, numbered in order of first appearance, each with its members in
// snapshot order; a group's key is normalised once, when its first member arrives.
struct Groups {
  std::vector<std::string> keys;
  std::vector<std::size_t> members;        // grouped, group by group
  std::vector<std::uint32_t> member_start;  // one past the last group too

  std::span<const std::size_t> of(std::size_t group) const {
    return std::span(members).subspan(member_start[group],
                                      member_start[group + 1] - member_start[group]);
  }
};

Groups group_rows(const ProcessListPageState& state, std::span<const std::uint32_t> visible) {
  Groups groups;
  std::vector<std::uint32_t> group_of(visible.size());
  // Open addressing, group + 1 in each used slot; at most half full.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, visible.size() * 2));
  std::vector<std::uint32_t> slots(capacity, 0);
  std::vector<std::uint32_t> sizes;
  std::array<char, 16> buffer;
  for (std::size_t v = 0; v < visible.size(); ++v) {
    const std::string_view raw = raw_group_key(state.rows[visible[v]], state.group_by_app, buffer);
    std::size_t slot = normalized_key_hash(raw) & (capacity - 1);
    while (slots[slot] != 0 && !normalized_path_equals(groups.keys[slots[slot] - 1], raw))
      slot = (slot + 1) & (capacity - 1);
    if (slots[slot] == 0) {
      groups.keys.push_back(normalize_process_path(raw));
      sizes.push_back(0);
      slots[slot] = static_cast<std::uint32_t>(groups.keys.size());
    }
    group_of[v] = slots[slot] - 1;
    ++sizes[group_of[v]];
  }
  groups.member_start.resize(sizes.size() + 1);
  for (std::size_t g = 0; g < sizes.size(); ++g)
    groups.member_start[g + 1] = groups.member_start[g] + sizes[g];
  groups.members.resize(visible.size());
  // The sizes become each group's next free place.
  for (std::size_t g = 0; g < sizes.size(); ++g) sizes[g] = groups.member_start[g];
  for (std::size_t v = 0; v < visible.size(); ++v) groups.members[sizes[group_of[v]]++] = visible[v];
  return groups;
}

// The display row after the first `used`, reusing what an earlier rebuild left there.
ProcessListRow& next_display_row(std::vector<ProcessListRow>& rows, std::size_t& used) {
  if (used == rows.size()) rows.emplace_back();
  return rows[used++];
}

void assign_row_keys(const ProcessListPageState& state, std::vector<std::uint64_t>& keys) {
  keys.clear();
  keys.reserve(state.display_rows.size());
  for (const ProcessListRow& item : state.display_rows)
    keys.push_back(process_row_key(state.rows[item.row_indices.front()], item.is_child));
}

// How many bytes all of the texts begin with.
template <class TextOf>
std::size_t shared_prefix(std::size_t count, TextOf text_of) {
  if (count == 0) return 0;
  const std::string_view first = text_of(0);
  std::size_t shared = first.size();
  for (std::size_t i = 1; i < count && shared != 0; ++i) {
    const std::string_view text = text_of(i);
    const std::size_t most = std::min(shared, text.size());
    shared = static_cast<std::size_t>(
        std::mismatch(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(most),
                      text.begin())
            .first -
        first.begin());
  }
  return shared;
}

// Eight bytes of the text after `skip`, the first highest, zeros past its end. Among texts
// sharing their first `skip` bytes, two words that differ order as their texts do; equal words
// leave it to the texts. Shorter texts: a zero byte of padding never sorts after a real one.
std::uint64_t text_word(std::string_view text, std::size_t skip) {
  std::uint64_t word = 0;
  for (std::size_t k = skip; k < skip + 8; ++k)
    word = (word << 8) | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0u);
  return word;
}

// Negative, zero or positive as `a` sorts before, with or after `b`.
int compare_texts(std::uint64_t word_a, std::string_view a, std::uint64_t word_b,
                  std::string_view b) {
  if (word_a != word_b) return word_a < word_b ? -1 : 1;
  const int text = a.compare(b);
  return text < 0 ? -1 : (text > 0 ? 1 : 0);
}

// The same in ascending order.
int compare_keys(const SortKey& a, const SortKey& b) {
  if (a.number != b.number) return a.number < b.number ? -1 : 1;
  return compare_texts(a.text_word, a.text, b.text_word, b.text);
}

// Equal keys sort by group key, whatever the direction; the words stand for the group keys as
// text_word does, or are both zero.
bool sorts_before(const ProcessListPageState& state, const SortKey& ka, const std::string& group_a,
                  std::uint64_t word_a, const SortKey& kb, const std::string& group_b,
                  std::uint64_t word_b) {
  const int order = compare_keys(ka, kb);
  if (order != 0) return state.sort_descending ? order > 0 : order < 0;
  return compare_texts(word_a, group_a, word_b, group_b) < 0;
}

// The cells' texts are measured in the style they are drawn in.
toolkit::TextStyle fit_style() { return toolkit::default_text_style(14); }

}  // namespace

bool process_state_unverifiable(const ProcessSnapshotEntry& row) {
  const bool opened =
      row.creation_time.has_value() || row.creation_time.error() == TimesUnread::ReadFailed;
  return opened && row.critical == kMarkUnknown;
}

bool is_actionable_process(const ProcessSnapshotEntry& row, std::uint32_t own_process_id) {
  return actionable_unless_protected(row, own_process_id) && !is_builtin_protected_process(row);
}

bool any_actionable_process(std::span<const ProcessSnapshotEntry> rows,
                            std::uint32_t own_process_id) {
  return std::any_of(rows.begin(), rows.end(), [&](const ProcessSnapshotEntry& row) {
    return is_actionable_process(row, own_process_id);
  });
}

std::string process_group_key(const ProcessSnapshotEntry& row, bool group_by_app) {
  std::array<char, 16> buffer;
  return normalize_process_path(raw_group_key(row, group_by_app, buffer));
}

std::uint64_t process_row_key(const ProcessSnapshotEntry& row, bool is_child) {
  const std::uint64_t created = row.creation_time ? *row.creation_time : 0;
  std::uint64_t key = created * 0x9E3779B97F4A7C15ull;
  key ^= (static_cast<std::uint64_t>(row.pid) << 2) | (row.creation_time ? 2u : 0u) |
         (is_child ? 1u : 0u);
  return key * 0xBF58476D1CE4E5B9ull;
}

std::vector<std::uint64_t> process_row_keys(const ProcessListPageState& state) {
  std::vector<std::uint64_t> keys;
  assign_row_keys(state, keys);
  return keys;
}

ProcessSelection process_selection_of(const ProcessListPageState& state,
                                      const ProcessListRow& row) {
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

void rebuild_process_rows(ProcessListPageState& state, toolkit::TextMeasurer* text) {
  ++state.generation;
  const std::string needle = toolkit::to_lower(state.search_text);
  std::vector<std::uint32_t> visible;
  visible.reserve(state.rows.size());
  for (std::size_t i = 0; i < state.rows.size(); ++i) {
    const ProcessSnapshotEntry& row = state.rows[i];
    if (state.hide_inaccessible && !is_actionable_process(row, state.own_process_id)) continue;
    if (!needle.empty()) {
      const std::string& haystack =
          i < state.haystacks.size() ? state.haystacks[i] : process_haystack(row);
      if (haystack.find(needle) == std::string::npos) continue;
    }
    visible.push_back(static_cast<std::uint32_t>(i));
  }

  const Groups groups = group_rows(state, visible);
  const std::size_t count = groups.keys.size();
  std::vector<SortKey> keys;
  keys.reserve(count);
  for (std::size_t g = 0; g < count; ++g) keys.push_back(sort_key(state, groups.of(g)));
  // Most comparisons end at the text or the group key: eight bytes past what all of them share
  // settle nearly every one without a walk over the text.
  const std::size_t text_shared = shared_prefix(count, [&](std::size_t g) -> std::string_view {
    return keys[g].text;
  });
  for (SortKey& key : keys) key.text_word = text_word(key.text, text_shared);
  const std::size_t group_shared = shared_prefix(count, [&](std::size_t g) -> std::string_view {
    return groups.keys[g];
  });
  std::vector<std::uint64_t> group_words(count);
  for (std::size_t g = 0; g < count; ++g) group_words[g] = text_word(groups.keys[g], group_shared);
  // Group keys differ, so the order is total and a plain sort is as stable as any.
  std::vector<std::uint32_t> order(count);
  for (std::size_t g = 0; g < order.size(); ++g) order[g] = static_cast<std::uint32_t>(g);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return sorts_before(state, keys[a], groups.keys[a], group_words[a], keys[b], groups.keys[b],
                        group_words[b]);
  });

  std::size_t used = 0;
  for (std::uint32_t g : order) {
    const std::span<const std::size_t> members = groups.of(g);
    ProcessListRow& row = next_display_row(state.display_rows, used);
    row.row_indices.assign(members.begin(), members.end());
    row.group_key = groups.keys[g];
    row.is_child = false;
    if (members.size() < 2 || state.expanded_groups.count(groups.keys[g]) == 0) continue;
    for (std::size_t index : members) {
      ProcessListRow& child = next_display_row(state.display_rows, used);
      child.row_indices.assign(1, index);
      child.group_key = groups.keys[g];
      child.is_child = true;
    }
  }
  state.display_rows.resize(used);

  state.row_offsets.resize(state.display_rows.size() + 1);
  for (std::size_t i = 0; i < state.row_offsets.size(); ++i)
    state.row_offsets[i] = kProcessRowHeight * static_cast<float>(i);
  assign_row_keys(state, state.row_keys);

  if (state.display_rows.empty() || text == nullptr) return;
  for (std::size_t c = 0; c < kProcessListColumnCount; ++c) {
    if (!state.column_widths[c])
      state.column_widths[c] = column_auto_fit_width(state, static_cast<ProcessListColumn>(c), *text);
  }
}

std::string_view process_status_key(const ProcessListPageState& state,
                                    std::span<const std::size_t> indices) {
  return kStatusKeys[static_cast<std::size_t>(row_status(state, indices))];
}

float group_cpu_percent(const ProcessListPageState& state, std::span<const std::size_t> indices) {
  float sum = -0.0f;
  for (std::size_t i : indices) {
    auto found = state.cpu_percent.find(state.rows[i].pid);
    if (found != state.cpu_percent.end()) sum += found->second;
  }
  return sum;
}

std::string process_user_text(const ProcessListPageState& state,
                              std::span<const std::size_t> indices) {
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

std::string process_cell_text(const ProcessListPageState& state,
                              std::span<const std::size_t> indices, ProcessListColumn column) {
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

bool compare_process_rows(const ProcessListPageState& state, const ProcessListRow& a,
                          const ProcessListRow& b) {
  return sorts_before(state, sort_key(state, a.row_indices), a.group_key, 0,
                      sort_key(state, b.row_indices), b.group_key, 0);
}

std::string column_header_label(ProcessListColumn column) {
  return translate_or_key(kHeaderKeys[static_cast<std::size_t>(column) % kProcessListColumnCount]);
}

float column_auto_fit_width(const ProcessListPageState& state, ProcessListColumn column,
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

void compute_cpu_percentages(const std::map<std::uint32_t, ProcessUsageSample>& samples,
                             const std::map<std::uint32_t, ProcessUsageSample>& previous,
                             std::uint32_t processors, ProcessCpuPercent& percent) {
  const double count = processors == 0 ? 1.0 : static_cast<double>(processors);
  percent.clear();
  percent.reserve(samples.size());
  // Both are ordered by pid: one walk over each instead of a search per process, and the
  // figures arrive in order, so each insert appends.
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
    percent.try_emplace(pid, static_cast<float>(std::min(value, 100.0)));
  }
}

ProcessCpuPercent compute_cpu_percentages(
    const std::map<std::uint32_t, ProcessUsageSample>& samples,
    const std::map<std::uint32_t, ProcessUsageSample>& previous, std::uint32_t processors) {
  ProcessCpuPercent percent;
  compute_cpu_percentages(samples, previous, processors, percent);
  return percent;
}

}  // namespace quellmark
