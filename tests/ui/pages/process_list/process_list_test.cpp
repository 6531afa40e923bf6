// The process list page through the shell's top-level update on the simulated machine: its
// refresh cycle, rows and selection, the actions it queues with a runtime that records them, the
// stops, the details it loads and the rules its Rulesets tab edits.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/runtime_fixture.h"
#include "support/recording_process_commands.h"
#include "toolkit/operation.h"
#include "ui/pages/process_list/process_list_views.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::kOwnPid;
using testing::UiFixture;
using M = ProcessListMessage;

// Drives the page from fake processes to visible results. A refresh turns the simulated processes
// into rows, display_rows groups indices into those rows, and a row message names a display index
// plus the generation it was drawn from. Selecting a row loads its details in the background,
// while quick actions and confirmed stops hand commands to a recorder, which a test answers by
// hand to see the notice that follows. Snapshots, details and answers arrive later than the
// message that caused them, so tests wait on page state before reading results. Rows have to be
// loaded before one can be looked up or selected.
constexpr const char* kTool = "C:\\Apps\\tool.exe";

// Each test gets a fresh simulated machine and recorder, so process changes, draft edits and
// refusals in one test do not reach another.
class ProcessListPage : public ::testing::Test {
 protected:
  // The own pid and the processes are in place before the shell starts. Two processes share one
  // path so that they form a group, and the distinct creation times 11, 12 and 21 let a test tell
  // which instance a command targets.
  void SetUp() override {
    ui.self.pid = kOwnPid;
    add(100, "tool.exe", kTool, 11);
    add(101, "tool.exe", kTool, 12);
    add(200, "other.exe", "C:\\Apps\\other.exe", 21);
    ui.start(testing::quiet_ui_options());
    // From here on the page's commands land in the recorder, where they stay unanswered until a
    // test takes and answers them.
    state().process_commands = &commands;
  }

  // Returns the fake by reference so that a caller can adjust it further. The creation time is a
  // parameter because pid and creation time together identify an instance, which the tests for
  // reused ids and for command targets rely on.
  testing::FakeProcess& add(std::uint32_t pid, std::string name, std::string path, std::uint64_t created) {
    testing::FakeProcess& p = ui.machine.system.processes.add(pid, std::move(name), std::move(path));
    p.creation_time = created;
    // 1572864 bytes are 1.5 MiB, so the group of two adds up to the 3.0 MiB checked in the
    // grouping test.
    p.working_set = 1572864;
    return p;
  }

  AppState& state() { return ui.state(); }
  ProcessListPageState& page() { return ui.state().process_list_page; }
  void send(M::Value value) { ui.send(msg::ProcessList{{std::move(value)}}); }
  // A refresh and its snapshot.
  void refresh() {
    // If a snapshot is already out, this message starts nothing and the wait below covers the one
    // in flight. A failed ASSERT here leaves this helper but not the calling test.
    send(M::Refresh{});
    ASSERT_TRUE(ui.wait_until([&] { return !page().snapshot_loading; }));
  }
  // Looks at the first process of each display row only. While rows are grouped, a group is
  // therefore found by its first pid, such as 100, and a later member such as 101 has no row until
  // grouping is off. A miss records a failure and returns 0, so the caller carries on with the
  // first row.
  std::size_t row_of(std::uint32_t pid) {
    for (std::size_t i = 0; i < page().display_rows.size(); ++i)
      if (page().rows[page().display_rows[i].row_indices[0]].pid == pid) return i;
    ADD_FAILURE() << "no row for " << pid;
    return 0;
  }
  // The index is looked up at the moment of sending and paired with the current generation,
  // because an index kept across a refresh would be dropped as stale.
  void select(std::uint32_t pid) { send(M::SelectRow{row_of(pid), page().generation}); }
  // The snapshots the page asked for: those answered and the one still out.
  std::size_t refreshes() {
    // Adding the one in flight makes the count rise as soon as a request is made, so a test can
    // check it right after a tick without waiting for the answer.
    return ui.handled_process_list<M::SnapshotLoaded>() + (page().snapshot_loading ? 1 : 0);
  }
  // The notice once the answer to the last action arrived.
  std::string notice_after(const std::function<void(RuntimeCommand&)>& answer) {
    // Taking the commands empties the recorder, so the count of one covers what was queued since
    // the last take.
    auto taken = commands.take();
    EXPECT_EQ(taken.size(), 1u);
    if (taken.empty()) return {};
    // Cleared before answering, otherwise a notice left from an earlier action would end the wait
    // at once and be returned as the new one.
    page().notice.reset();
    answer(taken.front());
    EXPECT_TRUE(ui.wait_until([&] { return page().notice.has_value(); }));
    return page().notice.value_or("");
  }

  UiFixture ui;
  testing::RecordingProcessCommands commands;
};

TEST_F(ProcessListPage, RefreshesOncePerWholeSecondAndNeverTwiceAtOnce) {
  ui.send(msg::NavigateTo{Page::ProcessList});
  // Opening the page requests a snapshot by itself, with no tick needed.
  EXPECT_EQ(refreshes(), 1u);
  ASSERT_TRUE(ui.wait_until([&] { return !page().snapshot_loading; }));
  EXPECT_EQ(page().rows.size(), 4u);  // quellmark.exe too

  // Within the same whole second a tick sends none.
  ui.advance(900ms);
  ui.send(msg::Tick{});
  EXPECT_EQ(refreshes(), 1u);
  // These 100 ms complete the second begun with the 900 ms above, so the next tick is due.
  ui.advance(100ms);
  // Holding the threads keeps the second snapshot unanswered, which is the state the overlapping
  // refresh below needs. Without it the snapshot might finish first and the refresh would rightly
  // start another.
  ui.threads.hold();
  ui.send(msg::Tick{});
  // One answered snapshot plus the one still out.
  EXPECT_EQ(refreshes(), 2u);
  // With the snapshot still out, a refresh starts nothing.
  const std::size_t started = ui.threads.starts().size();
  send(M::Refresh{});
  EXPECT_EQ(ui.threads.starts().size(), started);
  ui.threads.release();
  EXPECT_TRUE(ui.wait_until([&] { return !page().snapshot_loading; }));
}

TEST_F(ProcessListPage, PausingKeepsTheRowsUntilTheNextRefreshWhichEmptiesThePage) {
  refresh();
  ASSERT_FALSE(page().display_rows.empty());
  send(M::SetPopulationPaused{true});
  EXPECT_FALSE(page().display_rows.empty());
  // Kept to show that emptying the page also counts as a new table, so row messages sent from the
  // old rows no longer match.
  const std::uint64_t generation = page().generation;
  send(M::Refresh{});
  EXPECT_TRUE(page().rows.empty());
  EXPECT_TRUE(page().display_rows.empty());
  // Offsets hold one entry more than there are rows, so an empty table still has its starting 0.
  EXPECT_EQ(page().row_offsets, std::vector<float>{0.0f});
  EXPECT_GT(page().generation, generation);
  // Ticks do not refresh a paused page.
  ui.advance(2s);
  ui.send(msg::Tick{});
  EXPECT_TRUE(page().rows.empty());
  // Resuming is followed by an explicit refresh, since the emptied rows come back from a new
  // snapshot and not from a kept copy.
  send(M::SetPopulationPaused{false});
  refresh();
  EXPECT_FALSE(page().rows.empty());
}

// A percentage needs two samples of the same instance: the difference in processor time is divided
// by the elapsed time and the number of processors. One snapshot gives no difference, hence the
// unknown value.
TEST_F(ProcessListPage, CpuIsUnknownFirstThenMeasuredAndAReusedIdWaitsOneRefresh) {
  refresh();
  const std::size_t tool = row_of(200);
  EXPECT_EQ(process_cell_text(page(), page().display_rows[tool].row_indices, ProcessListColumn::Cpu),
            "Unknown");
  // Half a processor of four for one second: 12.5 %; far more than the machine has: 100 %.
  ui.machine.system.processes.find(200)->kernel_time += 5000000;
  // Times count in units of 100 ns. The 5000000 added to process 200 is 0.5 s, and 0.5 s over four
  // processors in 1 s gives 12.5 %. The 900000000 here is 90 s, which would give 2250 % and is
  // capped at 100 %.
  ui.machine.system.processes.find(100)->user_time += 900000000;
  ui.advance(1s);
  refresh();
  EXPECT_FLOAT_EQ(page().cpu_percent.at(200), 12.5f);
  EXPECT_FLOAT_EQ(page().cpu_percent.at(100), 100.0f);
  // Process 200 ends and its id comes back as another instance.
  ui.machine.system.processes.exit(200);
  // Same pid, name and path, but creation time 99 instead of 21. The old sample must not serve as
  // a baseline for the new instance, so the next refresh has no entry for 200 and the one after it
  // has one.
  add(200, "other.exe", "C:\\Apps\\other.exe", 99);
  ui.advance(1s);
  refresh();
  EXPECT_EQ(page().cpu_percent.count(200), 0u);
  ui.advance(1s);
  refresh();
  EXPECT_EQ(page().cpu_percent.count(200), 1u);
}

TEST_F(ProcessListPage, SortingGroupingAndFitting) {
  refresh();
  // Fitted once, on the first snapshot with rows.
  for (const auto& width : page().column_widths) EXPECT_TRUE(width.has_value());
  // A copy to compare at the end: sorting and regrouping change the rows but must leave the widths
  // as they were fitted.
  const auto fitted = page().column_widths;
  // One row for the two tool.exe processes.
  const ProcessListRow& group = page().display_rows[row_of(100)];
  // The group is a reference into display_rows, so it is read here, before the messages below can
  // rebuild that list.
  EXPECT_EQ(group.row_indices.size(), 2u);
  EXPECT_EQ(process_cell_text(page(), group.row_indices, ProcessListColumn::Memory), "3.0 MiB");

  // The steps build on each other. Choosing a new column sets its own starting direction,
  // descending for Cpu and Memory and ascending for Name and Pid, and choosing the same column
  // again flips it. Reordering the steps would change the expected directions.
  const struct {
    ProcessListColumn column;
    std::uint8_t expect_column;
    bool expect_descending;
  } steps[] = {{ProcessListColumn::Cpu, 3, true},
               {ProcessListColumn::Cpu, 3, false},
               {ProcessListColumn::Name, 0, false},
               {ProcessListColumn::Name, 0, true},
               {ProcessListColumn::Memory, 4, true},
               {ProcessListColumn::Pid, 1, false}};
  for (const auto& step : steps) {
    send(M::SortBy{static_cast<std::uint8_t>(step.column)});
    EXPECT_EQ(page().sort_column, step.expect_column);
    EXPECT_EQ(page().sort_descending, step.expect_descending);
  }
  // Ungrouped, process 101 has a row of its own, so it can now be found by pid.
  send(M::SetGroupByApp{false});
  EXPECT_EQ(page().display_rows[row_of(101)].group_key, "pid:101");
  EXPECT_EQ(page().column_widths, fitted);
}

TEST_F(ProcessListPage, RowMessagesOfAnOlderTableAreDropped) {
  refresh();
  const std::uint64_t old = page().generation;
  refresh();
  // Index 0 exists in the new table as well, so the old generation is the sole reason for dropping
  // this message.
  send(M::SelectRow{0, old});
  EXPECT_FALSE(page().selection);
  // The opposite case: the generation is current, but the index is one past the last row.
  send(M::SelectRow{page().display_rows.size(), page().generation});
  EXPECT_FALSE(page().selection);
  send(M::RowPressed{0, old});
  EXPECT_FALSE(page().pressed_row);
  send(M::RowRightPressed{0, old});
  EXPECT_FALSE(page().context_menu_at);
  select(200);
  ASSERT_TRUE(page().selection);
  EXPECT_EQ(page().selection->name, "other.exe");
}

TEST_F(ProcessListPage, DraggingADividerStopsAtTheColumnsMinimumAndAutoFitMayGoBelow) {
  // One minimum width per column, in column order.
  const float minimums[] = {160, 80, 140, 80, 100, 100};
  for (std::uint8_t column = 0; column < 6; ++column) {
    // Starting a drag records the width of 300 but no pointer position, so the state is merely
    // armed. The first drag message supplies the anchor, and later ones add their distance from
    // it: 560 - 500 + 300 = 360.
    send(M::ColumnResizeStarted{column, 300});
    EXPECT_EQ(page().drag_state, ColumnDragState::Armed);
    send(M::ColumnResizeDragged{500});  // the anchor
    send(M::ColumnResizeDragged{560});
    EXPECT_EQ(page().column_widths[column], 360.0f);
    // 1500 left of the anchor would give a width of -1200, so the minimum applies.
    send(M::ColumnResizeDragged{-1000});
    EXPECT_EQ(page().column_widths[column], minimums[column]) << int(column);
    send(M::ColumnResizeEnded{});
    // After the drag has ended, pointer moves must leave the width alone.
    send(M::ColumnResizeDragged{900});
    EXPECT_EQ(page().column_widths[column], minimums[column]);
  }
  refresh();
  send(M::ColumnAutoFit{1});
  EXPECT_LT(*page().column_widths[1], 80.0f);  // "PID" and short numbers
}

// The key acts on the row last pressed, which is kept apart from the selection that opens the
// details dialog. That is why the pressed row still counts after the dialog has been closed.
TEST_F(ProcessListPage, TheDeleteKeyAsksToStopThePressedRowOnlyWithNoDialogOpen) {
  refresh();
  send(M::DeleteKeyPressed{});
  EXPECT_FALSE(page().pending_stop);  // nothing pressed
  send(M::RowPressed{row_of(200), page().generation});
  select(200);  // the details dialog
  send(M::DeleteKeyPressed{});
  EXPECT_FALSE(page().pending_stop);
  send(M::CloseDetails{});
  send(M::DeleteKeyPressed{});
  ASSERT_TRUE(page().pending_stop);
  // The key asks for the process alone, without its tree.
  EXPECT_FALSE(page().pending_stop->tree);
  EXPECT_EQ(page().pending_stop->target.name, "other.exe");
  send(M::RowPressed{row_of(100), page().generation});
  send(M::DeleteKeyPressed{});  // the confirmation is a dialog too
  // The press on row 100 may move the pressed row, but the pending stop keeps the target it was
  // opened with, so the confirmation cannot change its meaning while it is shown.
  EXPECT_EQ(page().pending_stop->target.name, "other.exe");
  send(M::CancelStop{});
  EXPECT_FALSE(page().pending_stop);
  // Asking and cancelling queue nothing; a command needs the confirmation.
  EXPECT_TRUE(commands.take().empty());
}

TEST_F(ProcessListPage, QuickActionsQueueTheirCommandAndValue) {
  refresh();
  select(200);
  using K = RuntimeCommandKind;
  // How a level becomes a command value depends on the kind. Kinds 0 and 1 pass the level on
  // unchanged, and their level 1 is refused while the values are hidden. For kinds 2 to 5, level 0
  // sends nothing and a higher level is sent less one, so {3, 6} queues 5. Kinds 6 and 7 send 0 or
  // 1 as they stand.
  const struct {
    std::uint8_t kind, level;
    bool expose_all;
    std::optional<K> command;
    std::uint8_t value;
    bool refused;
  } cases[] = {
      {0, 0, false, K::SetProcessPriority, 0, false},
      {0, 5, false, K::SetProcessPriority, 5, false},
      {0, 1, false, std::nullopt, 0, true},  // realtime with the values hidden
      {0, 1, true, K::SetProcessPriority, 1, false},
      {1, 0, false, K::SetThreadPriority, 0, false},
      {1, 1, false, std::nullopt, 0, true},
      {2, 0, false, std::nullopt, 0, false},
      {2, 3, false, K::SetIoPriority, 2, false},
      {3, 0, false, std::nullopt, 0, false},
      {3, 6, false, K::SetGpuPriority, 5, false},
      {4, 0, false, std::nullopt, 0, false},
      {4, 1, false, K::SetMemoryPriority, 0, false},
      {5, 0, false, std::nullopt, 0, false},
      {5, 1, false, K::SetPriorityBoost, 0, false},
      {5, 2, false, K::SetPriorityBoost, 1, false},
      {6, 1, false, K::SetEfficiencyMode, 1, false},
      {6, 0, false, K::SetEfficiencyMode, 0, false},
      {7, 1, false, K::SuspendOrResume, 1, false},
      {7, 0, false, K::SuspendOrResume, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.level));
    // The draft is edited before the action is sent, because the action consults this setting to
    // decide on a refusal.
    state().settings.edit_draft(
        [&](Settings& s) { s.advanced.expose_all_priority_values = c.expose_all; });
    page().notice.reset();
    send(M::QuickAction{c.kind, c.level});
    auto queued = commands.take();
    EXPECT_EQ(page().notice.has_value(), c.refused);
    if (c.refused) {
      EXPECT_EQ(*page().notice, "Access denied");
    }
    // Covers two outcomes without a command: a refusal, which leaves a notice, and level 0 of
    // kinds 2 to 5, which leaves none.
    if (!c.command) {
      EXPECT_TRUE(queued.empty());
      continue;
    }
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, *c.command);
    EXPECT_EQ(queued[0].level, c.value);
    ASSERT_TRUE(queued[0].targets());
    ASSERT_EQ(queued[0].targets()->size(), 1u);
    // The target carries the creation time along with the pid, so the command stays tied to the
    // selected instance even if the pid is used again.
    const ProcessInstanceTarget* target = queued[0].targets()->front().instance();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pid, 200u);
    EXPECT_EQ(target->creation_time, 21u);
    // One empty outcome means that the single target succeeded. Waiting for its notice keeps it
    // from arriving after the next case has cleared the notice, where it would look like a
    // refusal.
    queued[0].answer(ProcessActionOutcomes{std::nullopt});
    ui.wait_until([&] { return page().notice.has_value(); });
  }
}

TEST_F(ProcessListPage, WhatTheRuntimeAnswersBecomesTheNotice) {
  refresh();
  select(100);  // the group of two
  // An answer holds one outcome per target: nullopt for success, text for a failure. One failure
  // out of two is counted and quoted, and an empty list is reported as a failure too. In the last
  // case the command is moved into a local and destroyed unanswered, which closes its channel and
  // still produces a notice.
  const struct {
    const char* name;
    std::function<void(RuntimeCommand&)> answer;
    std::string notice;
  } cases[] = {
      {"all done", [](RuntimeCommand& c) { c.answer(ProcessActionOutcomes{std::nullopt, std::nullopt}); },
       "Applied Actions to tool.exe."},
      {"one failed",
       [](RuntimeCommand& c) { c.answer(ProcessActionOutcomes{std::nullopt, "Access denied."}); },
       "1 of 2 process actions failed: Access denied."},
      {"no targets", [](RuntimeCommand& c) { c.answer(ProcessActionOutcomes{}); },
       "0 of 0 process actions failed: No process targets were available."},
      {"dropped", [](RuntimeCommand& c) { RuntimeCommand gone = std::move(c); },
       "receiving on a closed channel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    send(M::QuickAction{6, 1});
    EXPECT_EQ(notice_after(c.answer), c.notice);
  }
  for (auto [error, text] : {std::pair{RuntimeRequestError::queue_full(),
                                       "Too many process control requests are already waiting. "
                                       "Try again shortly."},
                             std::pair{RuntimeRequestError::stopped(),
                                       "The automation runtime has stopped."}}) {
    // A refused command never enters the queue, so the notice is there as soon as the message has
    // been handled and there is no answer to wait for.
    commands.refuse(error);
    send(M::QuickAction{7, 1});
    EXPECT_EQ(page().notice, text);
    EXPECT_EQ(commands.count(), 0u);
  }
}

TEST_F(ProcessListPage, StoppingAGroupStopsEveryProcessOrRefusesThemAll) {
  refresh();
  select(100);
  send(M::RequestStop{true});
  ASSERT_TRUE(page().pending_stop);
  // Asking to stop closes the details and leaves the confirmation alone on the page.
  EXPECT_FALSE(page().selection);
  // The group's tree: both processes, resolved from a fresh snapshot.
  send(M::ConfirmStop{});
  // The tree is worked out from a new snapshot, so the command is queued some time after the
  // confirmation, not during it.
  ASSERT_TRUE(ui.wait_until([&] { return commands.count() == 1; }));
  auto stop = commands.take();
  EXPECT_EQ(stop[0].kind, RuntimeCommandKind::StopProcesses);
  ASSERT_TRUE(stop[0].targets());
  EXPECT_EQ(stop[0].targets()->size(), 2u);
  // A report without rows means that nothing was stopped, and the notice says so instead of
  // claiming success.
  stop[0].answer(StopProcessesReport{});
  EXPECT_TRUE(ui.wait_until([&] {
    return page().notice == std::optional<std::string>("No process targets were available.");
  }));
  send(M::ConfirmStop{});  // nothing pending
  EXPECT_EQ(commands.count(), 0u);

  // One process of the group that cannot be identified refuses the whole stop.
  ui.machine.system.processes.find(101)->times_error = 5;
  // Without its times, process 101 has no creation time to identify it by. The refresh brings that
  // into the rows.
  refresh();
  // Makes sure that 101 is still in the group; otherwise the refusal below would not be about the
  // unidentified member.
  ASSERT_EQ(page().display_rows[row_of(100)].row_indices.size(), 2u);
  select(100);
  send(M::RequestStop{false});
  send(M::ConfirmStop{});
  // A stop without the tree uses the rows already loaded, so the refusal can be read at once.
  // Process 100 could be identified, yet it is not stopped alone.
  EXPECT_EQ(page().notice, "Could not identify the selected process instance.");
  EXPECT_EQ(commands.count(), 0u);
}

TEST_F(ProcessListPage, TheProgramsOwnProcessIsNeverStopped) {
  // The filter is switched off first because selecting the program's own process needs it among
  // the displayed rows.
  send(M::SetHideInaccessible{false});
  refresh();
  select(kOwnPid);
  send(M::RequestStop{false});
  send(M::ConfirmStop{});
  EXPECT_EQ(page().notice, "Quellmark cannot modify this process.");
  EXPECT_EQ(commands.count(), 0u);
  // A stop that went through is reported as an action.
  select(200);
  send(M::RequestStop{false});
  send(M::ConfirmStop{});
  EXPECT_EQ(notice_after([](RuntimeCommand& c) {
              StopProcessesReport report;
              // The row repeats the name, path, creation time and pid of process 200, and its
              // outcome makes the stop count as done.
              report.rows.push_back({"other.exe", "C:\\Apps\\other.exe", 21, 200,
                                     StopOutcome::terminated()});
              c.answer(report);
            }),
            "Applied Actions to other.exe.");
}

TEST_F(ProcessListPage, DetailsOfAnEarlierSelectionAreDropped) {
  refresh();
  // One job at a time: the simulated machine serves one thread.
  select(100);
  // A copy, since the next select replaces the page's selection.
  const ProcessSelection first = *page().selection;
  // The efficiency mark leaves unknown once the details are in, which makes it the sign to wait
  // for.
  ASSERT_TRUE(ui.wait_until([&] { return page().efficiency_state != kMarkUnknown; }));
  select(200);
  ASSERT_TRUE(ui.wait_until([&] { return page().efficiency_state != kMarkUnknown; }));
  EXPECT_EQ(page().selection->name, "other.exe");
  const auto values = page().current_values;
  EXPECT_FALSE(values.empty());
  // A late answer for the first selection changes nothing.
  ProcessDetails late{first, {{0, 1}}, kMarkYes};
  // The answer names the selection it was read for, and the page compares that with the current
  // one. Its mark is yes while the current one is no, so wrongly accepting it would show below.
  send(M::DetailsLoaded{std::make_shared<const Result<ProcessDetails, std::string>>(late)});
  EXPECT_EQ(page().current_values, values);
  EXPECT_EQ(page().efficiency_state, kMarkNo);
}

// Where the view lays out the containers and scrollers with an id.
class IdRegions final : public toolkit::CollectingOperation {
 public:
  // Widgets without an id are skipped. The bounds are those of the layout, before any scrolling,
  // so a position inside a scroller still has to be shifted by its offset.
  void container(const toolkit::WidgetId* id, const toolkit::Rectangle& bounds) override {
    if (id != nullptr) found[id->name] = bounds;
  }
  void scrollable(toolkit::ScrollableState& state, const toolkit::WidgetId* id,
                  const toolkit::Rectangle& bounds, const toolkit::Rectangle& content) override {
    // Keeps a pointer to the live scroll state, so a test can scroll through it and not just read
    // it. Regions are gathered anew for each lookup, because a redraw can move widgets.
    if (id != nullptr) scrollers[id->name] = {&state, bounds, content};
  }
  void finish() override {}
  struct Scroller {
    toolkit::ScrollableState* state;
    toolkit::Rectangle bounds, content;
  };
  std::map<std::string, toolkit::Rectangle> found;
  std::map<std::string, Scroller> scrollers;
};

// The details dialog stands over the whole window under the dialogs' backdrop: the sidebar lies
// beneath it too, a press at the middle of a control in the card reaches that control, and a
// press of either button on the backdrop closes the dialog and reaches nothing beneath.
TEST_F(ProcessListPage, TheDetailsDialogOverTheWholeWindowTakesPressesOnItsControls) {
  constexpr toolkit::Size window{1120, 760};
  // The size is set before anything is measured; the backdrop check below compares against this
  // same window.
  ui.harness().send({toolkit::WindowResized{window}});
  ui.send(msg::NavigateTo{Page::ProcessList});
  refresh();
  const auto regions = [&] {
    IdRegions found;
    ui.harness().runtime().user_interface()->operate(found);
    return found;
  };
  // The middle of a container as the pointer finds it; one in the dialog's scroller where the
  // scroller has moved it, after scrolling it fully into view.
  const auto middle_of = [&](const std::string& id,
                             bool scrolled = false) -> std::optional<toolkit::Point> {
    IdRegions now = regions();
    const auto at = now.found.find(id);
    if (at == now.found.end()) return std::nullopt;
    if (!scrolled) return at->second.center();
    const auto scroller = now.scrollers.find("process_list.details.content");
    if (scroller == now.scrollers.end()) return std::nullopt;
    const toolkit::Rectangle view = scroller->second.bounds;
    // Scrolls just far enough to show the control's lower edge with 8 to spare. A control ending
    // at 900 in a view ending at 700 needs 208; one already in view gives a negative number and so
    // 0.
    scroller->second.state->scroll_to({0, std::max(0.0f, at->second.bottom() - view.bottom() + 8)});
    ui.draw();
    // The offset is read back after the draw, so the point follows where the scroller really
    // stands, even if that differs from what was asked for.
    const toolkit::Vector offset = scroller->second.state->offset();
    return toolkit::Point{at->second.center().x - offset.x, at->second.center().y - offset.y};
  };
  const auto press_at = [&](toolkit::Point at, toolkit::MouseButton button) {
    // The pointer is moved first because a press lands where the cursor is. The draw afterwards
    // lets the next lookup see what the press changed.
    ui.harness().send({toolkit::CursorMoved{at}, toolkit::ButtonPressed{button},
                       toolkit::ButtonReleased{button}});
    ui.draw();
  };
  const auto cpu_limiter_rules = [&] { return state().settings.draft().cpu_limiter.rules.size(); };

  // Only the final press on the backdrop varies with the button; the controls are pressed with the
  // left one in both rounds. Each round must therefore leave the dialog closed, the tab reset and
  // no rule behind for the next.
  for (const toolkit::MouseButton button : {toolkit::MouseButton::Left, toolkit::MouseButton::Right}) {
    SCOPED_TRACE(button == toolkit::MouseButton::Left ? "left" : "right");
    select(200);
    ASSERT_TRUE(ui.wait_until([&] { return page().efficiency_state != kMarkUnknown; }));
    ui.draw();
    const IdRegions shown = regions();
    ASSERT_TRUE(shown.found.count("process_list.details") && shown.found.count(kSidebarId));
    const toolkit::Rectangle card = shown.found.at("process_list.details");
    const toolkit::Rectangle sidebar = shown.found.at(kSidebarId);
    // Centred on the window, the card stands over the sidebar's edge, which the page's own
    // column never reaches.
    ASSERT_LT(card.x, sidebar.right()) << "the card is not laid over the whole window";
    // Some of the sidebar has to stay uncovered, as the last press of the round needs a spot
    // beside the card.
    ASSERT_GT(card.x, sidebar.x + 16);
    bool shaded = false;
    // Recognises the backdrop by what was drawn: one rectangle exactly as large as the window,
    // with no red and more than 0.3 opaque.
    for (const toolkit::Quad& quad : ui.harness().renderer.quads)
      shaded = shaded || (quad.bounds == toolkit::Rectangle{0, 0, window.width, window.height} &&
                          quad.background.a > 0.3f && quad.background.r == 0);
    EXPECT_TRUE(shaded) << "no backdrop over the whole window";

    // The tabs, and the Rulesets tab's CPU Limiter switch on and off again.
    const auto rulesets = middle_of("process_list.tab.rulesets");
    ASSERT_TRUE(rulesets);
    press_at(*rulesets, toolkit::MouseButton::Left);
    ASSERT_TRUE(page().rule_details_open) << "the Rulesets tab took no press";
    // On, off and on again. The switch is located each time since the tab's content may have
    // moved, and ending with one rule leaves an unsaved change for Discard to undo.
    for (const std::size_t expected : {1u, 0u, 1u}) {
      const auto toggle = middle_of("process_list.rulesets.cpu_limiter", true);
      ASSERT_TRUE(toggle);
      press_at(*toggle, toolkit::MouseButton::Left);
      EXPECT_EQ(cpu_limiter_rules(), expected) << "the CPU Limiter switch took no press";
    }
    // What the dialog edits waits for the unsaved bar, which stays in reach beside the card.
    const auto discard = middle_of("button.common.discard");
    ASSERT_TRUE(discard) << "no unsaved bar";
    ASSERT_FALSE(regions().found.at("process_list.details").contains(*discard));
    press_at(*discard, toolkit::MouseButton::Left);
    EXPECT_EQ(cpu_limiter_rules(), 0u) << "Discard took no press";
    // The bar lies outside the card, so its press must not be taken for one on the backdrop.
    ASSERT_TRUE(page().selection) << "the press on Discard closed the dialog";
    const auto immediate = middle_of("process_list.tab.immediate");
    ASSERT_TRUE(immediate);
    press_at(*immediate, toolkit::MouseButton::Left);
    EXPECT_FALSE(page().rule_details_open) << "the Immediate Action tab took no press";
    ASSERT_TRUE(page().selection);

    // On the backdrop over a sidebar entry, beside the card: the dialog closes and the entry
    // sees nothing.
    const IdRegions now = regions();
    const auto entry = now.found.find(nav_entry_id(Page::Home));
    ASSERT_NE(entry, now.found.end());
    // Halfway between the entry's left edge and the card's, at the entry's height: a point over
    // both the entry and the backdrop but not the card.
    const toolkit::Point beside{(entry->second.x + card.x) / 2, entry->second.center().y};
    ASSERT_TRUE(entry->second.contains(beside) && !card.contains(beside));
    press_at(beside, button);
    EXPECT_FALSE(page().selection) << "a press on the backdrop left the dialog open";
    // Had the press gone through to the Home entry, the current page would have changed.
    EXPECT_EQ(state().current_page, Page::ProcessList) << "the press reached the sidebar";
  }
}

TEST_F(ProcessListPage, APrioritySelectShowsUnknownForACurrentValueItDoesNotOffer) {
  ui.send(msg::NavigateTo{Page::ProcessList});
  ui.harness().send({toolkit::WindowResized{{1800, 1200}}});
  refresh();
  select(200);
  // The details really read from the process must arrive first; otherwise they could overwrite the
  // ones sent by hand below.
  ASSERT_TRUE(ui.wait_until([&] { return page().efficiency_state != kMarkUnknown; }));
  struct Case {
    std::uint8_t value;  // the process priority read from the process
    bool expose_all;
    const char* shown;
  };
  // The pair for value 2 shows that the same reading changes from unknown to its label once the
  // levels are offered, so the text depends on the options as well as on the value.
  const Case cases[] = {
      {4, false, "8 (Normal)"},
      {2, false, "Unknown"},  // high, not offered while the aggressive levels are hidden
      {2, true, "13 (High)"},
      {0, false, "Unknown"},  // default is never among these options
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + (c.expose_all ? " all" : ""));
    state().settings.edit_draft(
        [&](Settings& s) { s.advanced.expose_all_priority_values = c.expose_all; });
    // Built for the current selection, since details for another one would be dropped. Key 0 holds
    // the process priority.
    const ProcessDetails details{*page().selection, {{0, c.value}}, kMarkNo};
    send(M::DetailsLoaded{std::make_shared<const Result<ProcessDetails, std::string>>(details)});
    ASSERT_EQ(page().current_values, details.current_values);
    EXPECT_EQ(testing::texts_in(ui, "process_list.details.nav.process_priority"),
              std::vector<std::string>{c.shown});
  }
}

TEST_F(ProcessListPage, TheRulesetsTabEditsTheEditedProfileForTheSelection) {
  refresh();
  send(M::Details{{ProcessDetailsMessage::SetCpuLimiterOn{true}}});  // no selection: dropped
  EXPECT_TRUE(state().settings.draft().cpu_limiter.rules.empty());
  select(200);
  // Taken before the switch so that the check below can prove one press makes exactly one edit,
  // not several.
  const std::uint64_t edits = state().settings.draft_edit_count();
  send(M::Details{{ProcessDetailsMessage::SetCpuLimiterOn{true}}});
  ASSERT_EQ(state().settings.draft().cpu_limiter.rules.size(), 1u);
  EXPECT_EQ(state().settings.draft().cpu_limiter.rules[0].executable_path, "C:\\Apps\\other.exe");
  EXPECT_EQ(state().settings.draft_edit_count(), edits + 1);
  // The power plan list is the shell's to load; the page never sees the request.
  ASSERT_TRUE(ui.wait_until([&] { return !state().power_plans_loading; }));
  // Any earlier load has finished by now. Holding the threads keeps the new one in flight, so the
  // loading flag can be seen before it clears.
  ui.threads.hold();
  send(M::Details{{ProcessDetailsMessage::LoadPowerPlans{}}});
  EXPECT_TRUE(state().power_plans_loading);
  ui.threads.release();
  EXPECT_TRUE(ui.wait_until([&] { return state().power_plans_loaded; }));
}

}  // namespace
}  // namespace quellmark
