#include "ui/pages/action_log/action_log_rows.h"

#include <gtest/gtest.h>

#include "ui/strings/strings.h"

namespace quellmark {
namespace {

ActionLogEntry entry(std::uint64_t sequence, std::uint64_t batch, std::optional<std::uint32_t> pid,
                     ActionLogFeature feature = ActionLogFeature::process_priority,
                     ActionResult result = ActionResult::Apply, std::string reason = "why") {
  ActionLogEntry e;
  e.sequence = sequence;
  e.batch = batch;
  e.process_id = pid;
  e.process_name = pid ? "app" + std::to_string(*pid) + ".exe" : "";
  e.feature = feature;
  e.result = result;
  e.reason = std::move(reason);
  return e;
}

// Each row as the process ids of its entries, newest first; 0 for an entry without one.
std::vector<std::vector<std::uint32_t>> row_pids(const std::vector<ActionLogRow>& rows) {
  std::vector<std::vector<std::uint32_t>> out;
  for (const ActionLogRow& row : rows) {
    std::vector<std::uint32_t> pids;
    for (const ActionLogEntry* e : row.entries) pids.push_back(e->process_id.value_or(0));
    out.push_back(pids);
  }
  return out;
}

TEST(ActionLogRows, EntriesOfOneCycleShareARowUnlessTheyDifferBeyondTheProcess) {
  using Rows = std::vector<std::vector<std::uint32_t>>;
  struct Case {
    const char* name;
    std::vector<ActionLogEntry> entries;  // oldest first
    Rows rows;
  };
  const Case cases[] = {
      {"10, 11, 10 in one cycle",
       {entry(1, 1, 10), entry(2, 1, 11), entry(3, 1, 10)},
       Rows{{10, 11}, {10}}},
      {"10, 11, 10 in three cycles",
       {entry(1, 1, 10), entry(2, 2, 11), entry(3, 3, 10)},
       Rows{{10}, {11}, {10}}},
      {"without a process id nothing merges",
       {entry(1, 1, std::nullopt), entry(2, 1, std::nullopt), entry(3, 1, 12)},
       Rows{{12}, {0}, {0}}},
      // Newest first: the entry without a process id begins the row, so the older one with an
      // id must not be counted as another process of it.
      {"an entry with a process id never joins a row begun without one",
       {entry(1, 1, 12), entry(2, 1, std::nullopt)},
       Rows{{0}, {12}}},
      {"another feature, result or reason starts a row",
       {entry(1, 1, 10), entry(2, 1, 11, ActionLogFeature::io_priority),
        entry(3, 1, 12, ActionLogFeature::process_priority, ActionResult::Fail),
        entry(4, 1, 13, ActionLogFeature::process_priority, ActionResult::Apply, "other"),
        entry(5, 1, 14)},
       Rows{{14, 10}, {13}, {12}, {11}}},
      // The scan stops at the first row of an earlier cycle.
      {"an earlier cycle's row is never joined",
       {entry(1, 1, 10), entry(2, 2, 11, ActionLogFeature::io_priority), entry(3, 2, 12)},
       Rows{{12}, {11}, {10}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row_pids(build_action_log_rows(ActionLogPageState{}, c.entries)), c.rows) << c.name;
  }
}

TEST(ActionLogRows, FiltersDropEntriesBeforeMerging) {
  std::vector<ActionLogEntry> entries = {
      entry(1, 1, 10), entry(2, 1, 11, ActionLogFeature::process_priority, ActionResult::Skip),
      entry(3, 1, 12), entry(4, 1, 13, ActionLogFeature::home)};
  ActionLogPageState page;
  // Home's entries never show, whatever the filters.
  EXPECT_EQ(row_pids(build_action_log_rows(page, entries)),
            (std::vector<std::vector<std::uint32_t>>{{12, 10}, {11}}));
  using M = ActionLogMessage;
  toggle_action_log_filter(
      page, M{M::ToggleResult{static_cast<std::uint8_t>(ActionResult::Apply), false}});
  EXPECT_EQ(row_pids(build_action_log_rows(page, entries)),
            (std::vector<std::vector<std::uint32_t>>{{11}}));
  toggle_action_log_filter(page, M{M::SetAllFeatures{false}});
  EXPECT_TRUE(build_action_log_rows(page, entries).empty());
  // Feature 19 is never put into the filter, not by a checkbox either.
  EXPECT_FALSE(toggle_action_log_filter(page, M{M::ToggleFeature{19, true}}));
  EXPECT_TRUE(page.feature_filter.empty());
  toggle_action_log_filter(page, M{M::SetAllFeatures{true}});
  EXPECT_EQ(page.feature_filter.size(), 19u);
}

TEST(ActionLogRows, FilterMessagesResetTheOffsetAndScrollsKeepIt) {
  using M = ActionLogMessage;
  for (const M& m : {M{M::ToggleResult{0, true}}, M{M::ToggleFeature{0, true}},
                     M{M::SetAllResults{true}}, M{M::SetAllFeatures{true}}}) {
    ActionLogPageState page;
    page.scroll_offset.set(500);
    EXPECT_TRUE(toggle_action_log_filter(page, m)) << m.value.index();
    EXPECT_EQ(page.scroll_offset.get(), 0) << m.value.index();
  }
  ActionLogPageState page;
  EXPECT_FALSE(toggle_action_log_filter(page, M{M::Scrolled{720}}));
  EXPECT_EQ(page.scroll_offset.get(), 720);
  EXPECT_FALSE(toggle_action_log_filter(page, M{M::RowPressed{}}));
  EXPECT_EQ(page.scroll_offset.get(), 720);
}

TEST(ActionLogRows, TheWindowOfBuiltRows) {
  struct Case {
    std::size_t rows;
    float offset;
    float height;
    std::size_t start, end;
    float top, bottom;
  };
  const Case cases[] = {
      {500, 3600, 720, 92, 128, 3312, 13392},
      {500, 0, 720, 0, 28, 0, 472 * 36},
      {500, -50, 720, 0, 28, 0, 472 * 36},        // a negative offset reads as 0
      {500, 1e9f, 720, 492, 500, 492 * 36, 0},    // beyond the end: the last rows
      {10, 0, 720, 0, 10, 0, 0},
      {0, 100, 720, 0, 0, 0, 0},
      {500, 3600, -1, 92, 108, 3312, 392 * 36},  // no height: the overscan alone
  };
  for (const Case& c : cases) {
    const ActionLogWindow w = action_log_window(c.rows, c.offset, c.height);
    EXPECT_EQ(w.start, c.start) << c.rows << " at " << c.offset;
    EXPECT_EQ(w.end, c.end) << c.rows << " at " << c.offset;
    EXPECT_EQ(w.top_space(), c.top);
    EXPECT_EQ(w.bottom_space(), c.bottom);
    EXPECT_EQ(w.top_space() + (w.end - w.start) * kActionLogRowPitch + w.bottom_space(),
              c.rows * kActionLogRowPitch);
  }
}

TEST(ActionLogRows, TheGuardLetsThroughOnlyScrollsNearTheWindowsEdges) {
  // Rows 92 to 127 built: 3312 to 4608 px.
  const ActionLogWindow w = action_log_window(500, 3600, 720);
  struct Case {
    float y;
    bool leaves;
  };
  const Case cases[] = {
      {3600, false}, {3400, false}, {3348, false},  // still more than a row inside
      {3347, true},                                 // within a row of the top edge
      {3852, false}, {3853, true},                  // the bottom edge less a row, minus 720
  };
  for (const Case& c : cases) EXPECT_EQ(action_log_scroll_leaves_window(w, c.y, 720), c.leaves) << c.y;
  // At either end of the list there is nothing more to build.
  const ActionLogWindow top = action_log_window(500, 0, 720);
  EXPECT_FALSE(action_log_scroll_leaves_window(top, 0, 720));
  const ActionLogWindow all = action_log_window(10, 0, 720);
  EXPECT_FALSE(action_log_scroll_leaves_window(all, 300, 720));
}

TEST(ActionLogRows, ProcessLabels) {
  set_current_locale("en");
  ActionLogEntry e;
  e.process_name = "   ";
  e.process_id = 42;
  EXPECT_EQ(process_entry_label(e), "None (42)");
  e.process_id.reset();
  EXPECT_EQ(process_entry_label(e), "None");
  e.process_name = " game.exe";  // kept as recorded
  e.process_id = 7;
  EXPECT_EQ(process_entry_label(e), " game.exe (7)");
}

}  // namespace
}  // namespace quellmark
