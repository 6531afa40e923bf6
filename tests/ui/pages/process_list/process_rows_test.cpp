// The process table's rows and figures from a page state built by hand: grouping, sorting, cell
// texts, CPU percentages, column fitting, and the window of rows the table builds.

#include "ui/pages/process_list/process_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/toolkit/harness.h"
#include "toolkit/user_interface.h"
#include "ui/pages/process_list/process_list_views.h"
#include "ui/strings/strings.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

// Outside the pids the tests give their other rows, so a row counts as the page's own process only
// where a test passes kOwn itself.
constexpr std::uint32_t kOwn = 4000;

// The defaults describe a process the page can act on, so the row survives the hide_inaccessible
// filter as long as a path is given. Tests then change one field at a time, which pins a hidden
// row or a changed status on that field. An empty path leaves image_path untouched.
ProcessSnapshotEntry row(std::uint32_t pid, std::string name, std::string path,
                         std::uint64_t created = 100) {
  ProcessSnapshotEntry r;
  r.pid = pid;
  r.name = std::move(name);
  if (!path.empty()) r.image_path = platform::NativePath{std::move(path), true, {}};
  r.creation_time = created;
  r.can_set_information = true;
  r.critical = kMarkNo;
  r.service_account = kMarkNo;
  r.user_name = "alice";
  r.session_id = 1;
  return r;
}

// Memory and efficiency fields keep their defaults; tests that need them set them afterwards. The
// cpu argument counts units of 100 ns, so 10000000 is one second of processor time.
ProcessUsageSample sample(std::uint32_t pid, std::uint64_t created, std::uint64_t cpu,
                          Instant at) {
  ProcessUsageSample s;
  s.pid = pid;
  s.creation_time = created;
  s.cpu_time = cpu;
  s.sampled_at = at;
  return s;
}

struct Rows : ::testing::Test {
  // Cell texts are compared with English literals such as "Unknown", so the locale is set before
  // each test.
  void SetUp() override { set_current_locale("en"); }
  // Rebuilds once under the state's default options, which group by executable and hide
  // inaccessible rows. A test that changes an option, a figure or the sort afterwards must call
  // rebuild_process_rows again before it reads display_rows. The null measurer leaves the column
  // widths unfitted.
  ProcessListPageState state_with(std::vector<ProcessSnapshotEntry> rows) {
    ProcessListPageState state;
    state.own_process_id = kOwn;
    state.rows = std::move(rows);
    rebuild_process_rows(state, nullptr);
    return state;
  }
  // Writes each displayed row as the pid of its first member, with "c" appended for a child. An
  // expanded group of pids 30 and 20 therefore reads "30", "30c", "20c".
  std::vector<std::string> names(const ProcessListPageState& state) {
    std::vector<std::string> out;
    for (const ProcessListRow& r : state.display_rows)
      out.push_back(std::to_string(state.rows[r.row_indices[0]].pid) + (r.is_child ? "c" : ""));
    return out;
  }
};

TEST_F(Rows, GroupsByExecutableAndKeepsMembersInSnapshotOrderUnderAnySort) {
  ProcessListPageState state =
      state_with({row(30, "b.exe", "C:/Apps/b.exe"), row(10, "a.exe", "C:\\Apps\\a.exe"),
                  row(20, "b.exe", "C:\\Apps\\b.exe"), row(40, "x", "")});
  // The default filter would drop pid 40, which has no path, and with it the third group.
  state.hide_inaccessible = false;
  rebuild_process_rows(state, nullptr);
  // "/" and "\" are one executable; a process without a path is a group of its own.
  ASSERT_EQ(state.display_rows.size(), 3u);
  // The first member was given as "C:/Apps/b.exe", yet the key has backslashes. Code that looks up
  // or expands a group must use this normalized text.
  EXPECT_EQ(state.display_rows[1].group_key, "C:\\Apps\\b.exe");
  EXPECT_EQ(process_cell_text(state, state.display_rows[1].row_indices, ProcessListColumn::Pid),
            "2 x");
  // The pid stands in for the missing path, so two processes without paths never share a key.
  EXPECT_EQ(state.display_rows[2].group_key, "pid:40");

  state.expanded_groups.insert("C:\\Apps\\b.exe");
  // The sort moves whole groups only. Expanded members stay directly beneath their group row
  // whichever column and direction are chosen.
  for (std::uint8_t column : {0, 1}) {
    for (bool descending : {false, true}) {
      SCOPED_TRACE(std::to_string(column) + (descending ? " desc" : " asc"));
      state.sort_column = column;
      state.sort_descending = descending;
      rebuild_process_rows(state, nullptr);
      const auto order = names(state);
      const auto group = std::find(order.begin(), order.end(), "30");
      ASSERT_NE(group, order.end());
      ASSERT_LE(group + 2 < order.end(), true);
      // Pid 30 comes before 20 because it came first in the snapshot (index 0 against 2). A member
      // order taken from the pids, or reversed by a descending sort, would fail here.
      EXPECT_EQ(*(group + 1), "30c");
      EXPECT_EQ(*(group + 2), "20c");
    }
  }
  // Each offset is the top of a row and the extra last one is the total height. Here three groups
  // and two children make 5 rows, so there are 6 offsets and the last is 5 * 36 = 180.
  EXPECT_EQ(state.row_offsets.size(), state.display_rows.size() + 1);
  EXPECT_EQ(state.row_offsets.back(), 36.0f * static_cast<float>(state.display_rows.size()));
}

TEST_F(Rows, OnlyAnOpenedProcessWithAnUnknownMarkIsUnverifiable) {
  // The creation time holds either a value or the reason it could not be read. That reason decides
  // the result for an unknown mark: ReadFailed means the process was opened and its mark should
  // have been readable, while NotOpened means there was never a chance to read it.
  struct Case {
    const char* name;
    CreationTime created;
    std::uint8_t critical;
    bool unverifiable;
  };
  const Case cases[] = {
      {"read, mark unknown", 100, kMarkUnknown, true},
      {"opened, times unread, mark unknown", Err<TimesUnread>{TimesUnread::ReadFailed},
       kMarkUnknown, true},
      {"never opened", Err<TimesUnread>{TimesUnread::NotOpened}, kMarkUnknown, false},
      {"read, not critical", 100, kMarkNo, false},
      {"opened, times unread, critical", Err<TimesUnread>{TimesUnread::ReadFailed}, kMarkYes,
       false},
  };
  for (const Case& c : cases) {
    ProcessSnapshotEntry r = row(2, "a.exe", "C:\\a.exe");
    r.creation_time = c.created;
    r.critical = c.critical;
    EXPECT_EQ(process_state_unverifiable(r), c.unverifiable) << c.name;
  }
}

// Each hidden row has its own ground: pid 0 without a path, the page's own pid, no right to set
// information, an unknown mark, a critical mark, a system executable, or a missing path. The
// csrss.exe row carries the default marks, so only its name and path can hide it.
TEST_F(Rows, HideInaccessibleLeavesOutWhatThePageCannotActOn) {
  ProcessSnapshotEntry denied = row(2, "denied.exe", "C:\\d.exe");
  denied.can_set_information = false;
  ProcessSnapshotEntry unknown_mark = row(3, "mark.exe", "C:\\m.exe");
  unknown_mark.critical = kMarkUnknown;
  ProcessSnapshotEntry critical = row(4, "crit.exe", "C:\\c.exe");
  critical.critical = kMarkYes;
  ProcessListPageState state =
      state_with({row(0, "idle", ""), row(kOwn, "quellmark.exe", "C:\\q.exe"), denied, unknown_mark,
                  critical, row(5, "csrss.exe", "C:\\Windows\\csrss.exe"), row(6, "nopath.exe", ""),
                  row(7, "ok.exe", "C:\\ok.exe")});
  EXPECT_EQ(names(state), std::vector<std::string>{"7"});
  state.hide_inaccessible = false;
  rebuild_process_rows(state, nullptr);
  // All eight return as rows of their own: the paths differ, and the two rows without one are
  // keyed by pid.
  EXPECT_EQ(state.display_rows.size(), 8u);
}

TEST_F(Rows, StatusKeysAndTheirOrder) {
  ProcessSnapshotEntry denied = row(2, "denied.exe", "C:\\d.exe");
  denied.can_set_information = false;
  ProcessSnapshotEntry unavailable = row(3, "mark.exe", "C:\\m.exe");
  unavailable.critical = kMarkUnknown;
  ProcessListPageState state =
      state_with({row(1, "ok.exe", "C:\\ok.exe"), denied, unavailable,
                  row(4, "csrss.exe", "C:\\Windows\\csrss.exe"), row(5, "sus.exe", "C:\\s.exe"),
                  row(6, "eco.exe", "C:\\e.exe")});
  // Without this the denied, unavailable and protected rows would be missing from the sorted list
  // below. The key checks themselves don't depend on it, as they address the snapshot rows
  // directly.
  state.hide_inaccessible = false;
  state.suspended_pids = {5};
  state.usage_samples[6] = sample(6, 100, 0, Instant{});
  state.usage_samples[6].efficiency_mode = kMarkYes;
  const struct {
    std::size_t index;
    const char* key;
  } cases[] = {{0, "process_list.status_active"},       {1, "process_list.status_access_denied"},
               {2, "process_list.status_unavailable"},  {3, "process_list.status_system_protected"},
               {4, "process_list.status_suspended"},    {5, "process_list.status_efficiency_mode"}};
  for (const auto& c : cases) {
    // The indices point into state.rows, not display_rows, and a span of one asks for the status
    // of a single process. Pids here are the index plus one.
    const std::size_t indices[] = {c.index};
    EXPECT_EQ(process_status_key(state, indices), c.key) << c.index;
  }
  // The keys sort, not the texts: access denied first, unavailable last.
  state.sort_column = static_cast<std::uint8_t>(ProcessListColumn::Status);
  rebuild_process_rows(state, nullptr);
  // As text, "access_denied" precedes "active" since "c" sorts before "t" in the third letter, and
  // "suspended" precedes "system_protected" since "u" sorts before "y". That gives pids 2, 1, then
  // 6, then 5, 4, 3.
  EXPECT_EQ(names(state), (std::vector<std::string>{"2", "1", "6", "5", "4", "3"}));
}

TEST_F(Rows, CellTexts) {
  ProcessSnapshotEntry other_user = row(2, "tool.exe", "C:\\tool.exe");
  other_user.user_name = "bob";
  ProcessSnapshotEntry other_session = row(3, "tool.exe", "C:\\tool.exe");
  other_session.session_id = 2;
  ProcessSnapshotEntry no_user = row(4, "lone.exe", "C:\\lone.exe");
  no_user.user_name.reset();
  no_user.session_id.reset();
  ProcessListPageState state =
      state_with({row(1, "tool.exe", "C:\\tool.exe"), other_user, other_session, no_user});
  state.usage_samples[1] = sample(1, 100, 0, Instant{});
  state.usage_samples[1].memory_valid = true;
  // 1572864 bytes are 1.5 * 1024 * 1024, hence "1.5 MiB" below.
  state.usage_samples[1].working_set_bytes = 1572864;
  state.cpu_percent[1] = 12.34f;
  // These lists are members of a cell, given as indices into state.rows, so any combination can be
  // tested whether or not the table would group it that way.
  const std::size_t one[] = {0};
  const std::size_t two_users[] = {0, 1};
  const std::size_t two_sessions[] = {0, 2};
  const std::size_t lone[] = {3};
  EXPECT_EQ(process_cell_text(state, one, ProcessListColumn::Memory), "1.5 MiB");
  EXPECT_EQ(process_cell_text(state, one, ProcessListColumn::Cpu), "12.3%");
  // Pid 4 has neither a sample nor a CPU entry. Missing figures must read as unknown and not as a
  // zero that looks measured.
  EXPECT_EQ(process_cell_text(state, lone, ProcessListColumn::Cpu), "Unknown");
  EXPECT_EQ(process_cell_text(state, lone, ProcessListColumn::Memory), "Unknown");
  EXPECT_EQ(process_cell_text(state, one, ProcessListColumn::User), "alice / S1");
  EXPECT_EQ(process_cell_text(state, lone, ProcessListColumn::User), "Unavailable / S?");
  EXPECT_EQ(process_cell_text(state, two_users, ProcessListColumn::User), "Multiple accounts");
  // Both members are alice, but in sessions 1 and 2. The same name in another session counts as
  // another account.
  EXPECT_EQ(process_cell_text(state, two_sessions, ProcessListColumn::User), "Multiple accounts");
  state.metrics_as_percentage = true;
  // No total memory has been set yet, so there is nothing to divide by and the cell falls back to
  // "Unknown" even though the working set is valid.
  EXPECT_EQ(process_cell_text(state, one, ProcessListColumn::Memory), "Unknown");
  state.total_memory = 1572864 * 4;
  // The total is four times the working set, so the share is a quarter.
  EXPECT_EQ(process_cell_text(state, one, ProcessListColumn::Memory), "25.0%");
  // A row without any CPU figure counts as negative zero, just below rows at zero.
  EXPECT_TRUE(std::signbit(group_cpu_percent(state, lone)));
}

TEST_F(Rows, EqualFiguresSortByGroupKeyInBothDirections) {
  ProcessListPageState state = state_with(
      {row(1, "b.exe", "C:\\b.exe"), row(2, "a.exe", "C:\\a.exe"), row(3, "c.exe", "C:\\c.exe")});
  // Pids 1 and 2 tie at 5.0. Their keys order them as a.exe (pid 2), then b.exe (pid 1), which
  // differs from both pid and snapshot order, so the expected lists show which tie-break is used.
  state.cpu_percent = {{1, 5.0f}, {2, 5.0f}, {3, 9.0f}};
  state.sort_column = static_cast<std::uint8_t>(ProcessListColumn::Cpu);
  for (bool descending : {false, true}) {
    state.sort_descending = descending;
    rebuild_process_rows(state, nullptr);
    // Descending reverses the figures, putting pid 3 first, but leaves the tied pair as 2, 1.
    // Reversing an ascending result as a whole would give 3, 1, 2 and fail.
    EXPECT_EQ(names(state), descending ? (std::vector<std::string>{"3", "2", "1"})
                                       : (std::vector<std::string>{"2", "1", "3"}));
  }
}

// Rebuilt rows in the order compare_process_rows gives them, and their members, for lists whose
// keys share long beginnings, differ only past them, contain one another or differ in slashes.
TEST_F(Rows, TheOrderIsTheComparisonsOrderForEveryColumnAndDirection) {
  // Ten processes form eight executables: indices 0 and 1 differ in slashes, 2 and 3 in a trailing
  // blank. The literals around "\xC3\x89" are split because a hex escape takes every hex digit
  // that follows, and the "d" of "dit.exe" is one.
  std::vector<ProcessSnapshotEntry> rows = {
      row(20, "Tool.exe", "C:\\Apps\\Vendor\\Tool.exe"),
      row(100, "tool.exe", "C:/Apps/Vendor/Tool.exe"),
      row(1000, "tool2.exe", "C:\\Apps\\Vendor\\Tool.exe.old\\tool2.exe"),
      row(3, "tool2.exe", "C:\\Apps\\Vendor\\Tool.exe.old\\tool2.exe "),
      row(31, "A-very-long-name-part-one.exe", "C:\\Apps\\Vendor\\A-very-long-name-part-one.exe"),
      row(32, "A-very-long-name-part-two.exe", "C:\\Apps\\Vendor\\A-very-long-name-part-two.exe"),
      row(33, "A-very-long-name-part.exe", "C:\\Apps\\Vendor\\A-very-long-name-part.exe"),
      row(2, "nopath", ""),
      row(200, "\xC3\x89" "dit.exe", "C:\\Apps\\Vendor\\\xC3\x89" "dit.exe"),
      row(7, "csrss.exe", "C:\\Windows\\csrss.exe")};
  // Gives the group of indices 2 and 3 two different users, so the user column also has a mixed
  // group to place.
  rows[2].user_name = "bob";
  ProcessListPageState state = state_with(std::move(rows));
  state.hide_inaccessible = false;
  // Three equal figures, one higher and several absent make the CPU column exercise ties and
  // missing values together.
  state.cpu_percent = {{20, 1.0f}, {100, 1.0f}, {31, 1.0f}, {32, 2.0f}};
  for (std::size_t i = 0; i < state.rows.size(); ++i) {
    state.usage_samples[state.rows[i].pid] = sample(state.rows[i].pid, 100, 0, Instant{});
    state.usage_samples[state.rows[i].pid].memory_valid = true;
    // Working sets cycle through 0, 1 and 2 MiB, so the memory column has many ties that only the
    // fallback on the keys can settle.
    state.usage_samples[state.rows[i].pid].working_set_bytes = (i % 3) << 20;
  }
  state.expanded_groups = {"C:\\Apps\\Vendor\\Tool.exe"};
  for (bool grouped : {false, true}) {
    for (std::uint8_t column = 0; column < kProcessListColumnCount; ++column) {
      for (bool descending : {false, true}) {
        SCOPED_TRACE(std::to_string(grouped) + " " + std::to_string(column) + " " +
                     std::to_string(descending));
        state.group_by_app = grouped;
        state.sort_column = column;
        state.sort_descending = descending;
        rebuild_process_rows(state, nullptr);
        std::vector<ProcessListRow> tops;
        for (const ProcessListRow& r : state.display_rows) {
          // Children are left out of the order check because they follow their group in snapshot
          // order, not in the order of compare_process_rows.
          if (!r.is_child) tops.push_back(r);
          EXPECT_TRUE(std::is_sorted(r.row_indices.begin(), r.row_indices.end()));
          EXPECT_EQ(r.group_key, process_group_key(state.rows[r.row_indices[0]], grouped));
        }
        ASSERT_EQ(tops.size(), grouped ? 8u : 10u);
        // Each neighbouring pair must compare true one way and false the other. That rules out
        // ties, so every list has exactly one right order and the result can't hang on the sort
        // being stable.
        for (std::size_t i = 1; i < tops.size(); ++i) {
          EXPECT_TRUE(compare_process_rows(state, tops[i - 1], tops[i])) << i;
          EXPECT_FALSE(compare_process_rows(state, tops[i], tops[i - 1])) << i;
        }
        if (!grouped) continue;
        // The slashes and the trailing blank make one executable of two paths each.
        const auto group = [&](const std::string& key) {
          // Children carry the same group key as their parent, so the search has to skip them to
          // land on the group row.
          return std::find_if(state.display_rows.begin(), state.display_rows.end(),
                              [&](const ProcessListRow& r) { return r.group_key == key && !r.is_child; });
        };
        const auto tool = group("C:\\Apps\\Vendor\\Tool.exe");
        ASSERT_LT(tool + 2, state.display_rows.end());
        // The group row keeps both members, and the two rows after it hold one member each. This
        // must hold for every column and direction.
        EXPECT_EQ(tool->row_indices, (std::vector<std::size_t>{0, 1}));
        EXPECT_EQ((tool + 1)->row_indices, std::vector<std::size_t>{0});
        EXPECT_EQ((tool + 2)->row_indices, std::vector<std::size_t>{1});
        EXPECT_TRUE((tool + 1)->is_child && (tool + 2)->is_child);
        const auto old = group("C:\\Apps\\Vendor\\Tool.exe.old\\tool2.exe");
        ASSERT_NE(old, state.display_rows.end());
        EXPECT_EQ(old->row_indices, (std::vector<std::size_t>{2, 3}));
      }
    }
  }
  // Equal statuses fall back to the keys as text: "pid:100" before "pid:1000" before "pid:20";
  // the keys' text orders the statuses: active, system protected, unavailable.
  state.group_by_app = false;
  state.sort_column = static_cast<std::uint8_t>(ProcessListColumn::Status);
  state.sort_descending = false;
  rebuild_process_rows(state, nullptr);
  // Pid 2 lands in the last group although its mark is known and it can be acted on: the missing
  // path alone makes its status unavailable.
  EXPECT_EQ(names(state), (std::vector<std::string>{"100", "1000", "20", "200", "3", "31", "32",
                                                    "33", "7", "2"}));
}

// A rebuild over fewer rows, or without the expanded members, leaves nothing of the last one.
TEST_F(Rows, ARebuildMatchesAFreshOneAfterLongerLists) {
  std::vector<ProcessSnapshotEntry> many;
  // The remainder by 3 spreads twelve processes over three executables, four members each,
  // interleaved in the snapshot.
  for (std::uint32_t i = 0; i < 12; ++i)
    many.push_back(row(10 + i, "app" + std::to_string(i % 3) + ".exe",
                       "C:\\Apps\\a-long-folder-name\\app" + std::to_string(i % 3) + ".exe"));
  const std::set<std::string> expanded = {"C:\\Apps\\a-long-folder-name\\app0.exe",
                                          "C:\\Apps\\a-long-folder-name\\app1.exe"};
  ProcessListPageState state = state_with(many);
  state.expanded_groups = expanded;
  rebuild_process_rows(state, nullptr);
  // Three group rows plus four children for each of the two expanded groups: 3 + 4 + 4 = 11.
  ASSERT_EQ(state.display_rows.size(), 11u);
  // The cases run on one state, so each starts with what the one before left behind. The list goes
  // flat, shrinks, loses its children, empties and grows again, which would expose leftover rows,
  // keys or offsets.
  const struct {
    std::size_t rows;
    bool grouped;
    bool expanded;
  } cases[] = {{12, false, true}, {4, true, true}, {12, true, false}, {0, true, true}, {7, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " " + std::to_string(c.grouped));
    state.rows.assign(many.begin(), many.begin() + static_cast<std::ptrdiff_t>(c.rows));
    state.group_by_app = c.grouped;
    state.expanded_groups = c.expanded ? expanded : std::set<std::string>();
    rebuild_process_rows(state, nullptr);
    // The reference has never held a longer list. It gets the same rows and options, so any
    // difference can come only from what the reused state kept.
    ProcessListPageState fresh = state_with(state.rows);
    fresh.group_by_app = c.grouped;
    fresh.expanded_groups = state.expanded_groups;
    rebuild_process_rows(fresh, nullptr);
    EXPECT_EQ(state.display_rows, fresh.display_rows);
    EXPECT_EQ(state.row_keys, fresh.row_keys);
    EXPECT_EQ(state.row_offsets, fresh.row_offsets);
  }
}

TEST_F(Rows, TheSearchMatchesNamePidPathAndUserButNotTheSession) {
  ProcessListPageState state =
      state_with({row(1, "Tool.exe", "C:\\Apps\\Tool.exe"), row(22, "x.exe", "D:\\x.exe")});
  // Haystacks run parallel to state.rows, one per row in the same order. The helper doesn't fill
  // them, so a search needs them set here first.
  state.haystacks = {process_haystack(state.rows[0]), process_haystack(state.rows[1])};
  // "TOOL" and "ALICE" find lower-case text, so case is ignored. "/ s1" finds nothing although the
  // user cell shows "alice / S1": the search reads the haystack, not the cell text.
  const struct {
    const char* search;
    std::vector<std::string> shown;
  } cases[] = {{"", {"1", "22"}},      {"TOOL", {"1"}}, {"22", {"22"}},
               {"d:\\", {"22"}},       {"ALICE", {"1", "22"}}, {"/ s1", {}}};
  for (const auto& c : cases) {
    state.search_text = c.search;
    rebuild_process_rows(state, nullptr);
    EXPECT_EQ(names(state), c.shown) << c.search;
  }
}

TEST_F(Rows, ColumnsAreFittedOnlyOnTheFirstRebuildWithRows) {
  toolkit::testing::FixedTextMeasurer text;
  ProcessListPageState state;
  state.own_process_id = kOwn;
  // A rebuild with a measurer but no rows must not use up the one fitting, or the columns would be
  // sized before there was any text to measure.
  rebuild_process_rows(state, &text);
  EXPECT_FALSE(state.column_widths[0]);
  state.rows = {row(1, "tool.exe", "C:\\tool.exe")};
  rebuild_process_rows(state, &text);
  // The sums below come to 112 for the text and 128 for the header, so the header decides the
  // width.
  ASSERT_TRUE(state.column_widths[0]);
  // Name: the text's 8 bytes at 7 px each and 56 px of margin, or the header and 44.
  EXPECT_EQ(*state.column_widths[0], std::max(8 * 7.0f + 56, 12 * 7.0f + 44));
  const auto fitted = state.column_widths;
  // This name has 22 bytes and would need 22 * 7 + 56 = 210 px. The rebuild still keeps the fitted
  // widths, while asking for the automatic width directly gives the larger figure.
  state.rows = {row(1, "a-much-longer-name.exe", "C:\\tool.exe")};
  rebuild_process_rows(state, &text);
  EXPECT_EQ(state.column_widths, fitted);
  EXPECT_GT(column_auto_fit_width(state, ProcessListColumn::Name, text), *fitted[0]);
}

// The figure is the processor time used between the samples, divided by the time elapsed and the
// number of processors, and capped at 100. Pid 1 used 10000000 of 10000000 units on four
// processors: 25. Pid 5 comes to 225 and is cut to 100.
TEST(CpuPercentages, FromTwoSamplesOfTheSameInstance) {
  const Instant t0 = Instant{} + 1h;
  const Instant t1 = t0 + 1s;  // 10,000,000 units of 100 ns
  const std::map<std::uint32_t, ProcessUsageSample> previous = {
      {1, sample(1, 100, 0, t0)},         {2, sample(2, 100, 0, t0)},
      {3, sample(3, 100, 5000000, t0)},   {4, sample(4, 100, 0, t1)},
      {5, sample(5, 100, 0, t0)},         {7, sample(7, 100, 0, t0)},  // 7 has exited
      {8, sample(8, 100, 0, t0)}};
  const std::map<std::uint32_t, ProcessUsageSample> now = {
      {1, sample(1, 100, 10000000, t1)},  // a whole processor of four
      {2, sample(2, 999, 10000000, t1)},  // the id was reused
      {3, sample(3, 100, 4000000, t1)},   // the time went back
      {4, sample(4, 100, 9, t1)},         // no time passed
      {5, sample(5, 100, 90000000, t1)},  // more than the machine has
      {6, sample(6, 100, 0, t1)},         // new
      {8, sample(8, 100, 20000000, t1)}};  // past new and exited ones, two processors of four
  const auto percent = compute_cpu_percentages(now, previous, 4);
  // Only pids 1, 5 and 8 get a figure. The others are absent instead of zero, so their cells can
  // say that nothing is known.
  ASSERT_EQ(percent.size(), 3u);
  EXPECT_FLOAT_EQ(percent.at(1), 25.0f);
  EXPECT_FLOAT_EQ(percent.at(5), 100.0f);
  EXPECT_FLOAT_EQ(percent.at(8), 50.0f);
  // A count of 0 counts as one processor.
  EXPECT_FLOAT_EQ(compute_cpu_percentages(now, previous, 0).at(1), 100.0f);
  // The first sample of a session has nothing to be compared with, so no process has a figure yet.
  EXPECT_TRUE(compute_cpu_percentages(now, {}, 4).empty());
}

TEST(CpuPercentages, ARefillKeepsOnlyTheNewFigures) {
  const Instant t0 = Instant{} + 1h;
  const std::map<std::uint32_t, ProcessUsageSample> previous = {{1, sample(1, 100, 0, t0)},
                                                                {3, sample(3, 100, 0, t0)}};
  const std::map<std::uint32_t, ProcessUsageSample> now = {{1, sample(1, 100, 2500000, t0 + 1s)},
                                                           {2, sample(2, 100, 0, t0 + 1s)},
                                                           {3, sample(3, 100, 5000000, t0 + 1s)}};
  // Stale entries lie before, between and after the pids that get figures. Pid 2 is still running
  // but has no previous sample, so its old 7.0 has to go as well.
  ProcessCpuPercent percent = {{0, 1.0f}, {2, 7.0f}, {9, 3.0f}};
  compute_cpu_percentages(now, previous, 1, percent);
  // 2500000 and 5000000 units in one second on one processor are 25 and 50 percent.
  EXPECT_EQ(percent, (ProcessCpuPercent{{1, 25.0f}, {3, 50.0f}}));
  // An empty previous set must clear the map too, not return early with the old figures in it.
  compute_cpu_percentages(now, {}, 1, percent);
  EXPECT_TRUE(percent.empty());
}

TEST(RowWindow, TheVisibleRowsAndEightAboveAndNineBelow) {
  std::vector<float> offsets;
  // Runs to 1000 inclusive, as 1,000 rows have 1,001 offsets.
  for (int i = 0; i <= 1000; ++i) offsets.push_back(36.0f * static_cast<float>(i));
  // 600 px of rows under the 32 px header; 18,000 px down is row 500.
  EXPECT_EQ(process_row_window(offsets, 18000, 632), (std::pair<std::size_t, std::size_t>{492, 526}));
  // The range is half open. 600 px end inside row 16, nine more rows reach row 25, so the end is
  // 26. Above row 0 there is nothing to add.
  EXPECT_EQ(process_row_window(offsets, 0, 632), (std::pair<std::size_t, std::size_t>{0, 26}));
  // A negative offset is treated as the top.
  EXPECT_EQ(process_row_window(offsets, -50, 632), (std::pair<std::size_t, std::size_t>{0, 26}));
  // Scrolled to the very end, the first row would be 1000; eight above it gives 992, and the end
  // is held at the row count.
  EXPECT_EQ(process_row_window(offsets, 36000, 632), (std::pair<std::size_t, std::size_t>{992, 1000}));
  // A single offset means no rows, and the window is empty.
  EXPECT_EQ(process_row_window({0.0f}, 0, 632), (std::pair<std::size_t, std::size_t>{0, 0}));
}

// Builds the table of 1,000 rows at 18,000 px and counts the rows it made.
TEST_F(Rows, TheTableBuildsOnlyTheRowsOfItsWindow) {
  toolkit::testing::FixedTextMeasurer text;
  std::vector<ProcessSnapshotEntry> rows;
  for (std::uint32_t i = 0; i < 1000; ++i)
    rows.push_back(row(100 + i, "p" + std::to_string(i) + ".exe", "C:\\p\\" + std::to_string(i) + ".exe", i));
  ProcessListPageState state = state_with(std::move(rows));
  state.group_by_app = false;
  rebuild_process_rows(state, nullptr);
  ASSERT_EQ(state.display_rows.size(), 1000u);
  state.scroll_offset.set(18000);
  // The counter runs on across tables, so only the difference from here belongs to this one.
  const std::size_t before = process_table_rows_built();
  toolkit::UserInterface ui(process_list_view(state, 1000, 632, text), {1000, 642}, toolkit::Tree(),
                            text);
  toolkit::testing::RecordingRenderer renderer;
  ui.draw(renderer, toolkit::Cursor::unavailable());
  // The window at this offset and height is rows 492 up to 526, which is 34 rows.
  EXPECT_EQ(process_table_rows_built() - before, 34u);
}

// A child that publishes the scroll offsets a test hands it, as the scrollable does.
class Scroller final : public toolkit::Widget {
 public:
  // Keeps a reference, so the vector must outlive the widget and the interface that holds it.
  explicit Scroller(std::vector<float>& pending) : pending_(pending) {}
  toolkit::LengthSize size() const override {
    return {toolkit::Length::fill(), toolkit::Length::fixed(600)};
  }
  toolkit::Node layout(toolkit::Tree&, toolkit::TextMeasurer&, const toolkit::Limits& l) override {
    return toolkit::Node(l.resolve(toolkit::Length::fill(), toolkit::Length::fixed(600), {}));
  }
  void draw(const toolkit::Tree&, toolkit::Renderer&, toolkit::Layout, toolkit::Cursor,
            const toolkit::Rectangle&) const override {}
  // Any event triggers the publishing, whatever it is. Clearing the list afterwards keeps a second
  // event from sending the same offsets again.
  void update(toolkit::Tree&, const toolkit::Event&, toolkit::Layout, toolkit::Cursor,
              toolkit::Shell& shell, const toolkit::Rectangle&) override {
    for (float y : pending_) shell.publish(process_list_message(ProcessListMessage::TableScrolled{y}));
    pending_.clear();
  }

 private:
  std::vector<float>& pending_;
};

TEST(ScrollWindow, PublishesOnlyWithinOneRowOfABuiltEdge) {
  toolkit::testing::FixedTextMeasurer text;
  std::vector<float> offsets;
  for (int i = 0; i <= 1000; ++i) offsets.push_back(36.0f * static_cast<float>(i));
  // Rows 492 to 526 are built, so the built edges lie at 17712 and 18936 px.
  const auto [start, end] = process_row_window(offsets, 18000, 632);
  ScrollOffsetCell cell;
  // 17990 and 18010 stay hundreds of pixels inside both edges. 17740 is 28 px from the upper one,
  // less than a row of 36. 18400 plus the child's 600 px is 19000, beyond the lower one.
  const struct {
    float to;
    bool published;
  } cases[] = {{17990, false}, {18010, false}, {17740, true}, {18400, true}};
  for (const auto& c : cases) {
    // Declared before the interface, so it is destroyed after the widget that refers to it.
    std::vector<float> pending{c.to};
    // The function picks the offset out of a message and returns nothing for any other type or
    // kind of message. The last two fields tell whether the window touches the list's first or
    // last row; both are false here.
    ScrollWindowFields fields{cell,
                              [](const toolkit::AnyMessage& m) -> std::optional<float> {
                                const auto* message = m.get<ProcessListMessage>();
                                if (message == nullptr) return std::nullopt;
                                const auto* s =
                                    std::get_if<ProcessListMessage::TableScrolled>(&message->value);
                                return s ? std::optional<float>(s->offset) : std::nullopt;
                              },
                              offsets[start], offsets[end], start == 0, end == 1000};
    toolkit::UserInterface ui(RenderLayer::scroll_window(Scroller(pending), std::move(fields)),
                              {800, 600}, toolkit::Tree(), text);
    std::vector<toolkit::AnyMessage> out;
    // The move only makes the interface run the child's update; its position has no bearing on the
    // result.
    const toolkit::Event move[] = {toolkit::CursorMoved{{10, 10}}};
    ui.update(move, toolkit::Cursor::available({10, 10}), Instant{}, out);
    EXPECT_EQ(out.size(), c.published ? 1u : 0u) << c.to;
    // The cell takes the new offset in every case, even when the message is held back, so the
    // position stays current without a rebuild of the page.
    EXPECT_EQ(cell.get(), c.to);
  }
}

}  // namespace
}  // namespace quellmark
