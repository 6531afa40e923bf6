/*
 * Checks a record of observations that asks for processes and windows on demand and keeps the
 * answers, failed and empty ones included, for as long as the record lives. Scripted providers
 * count their calls, so a test can tell a remembered answer from a new query. Process details are
 * read later than the plain list and matched back to it by pid and creation time, because a pid
 * can be reused in between. Creation times also decide which processes descend from the foreground
 * one. The last two tests put fake system sources behind the record instead of a script.
 */
#include "features/observations.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/fake_system.h"

namespace quellmark {
namespace {

using testing::native_path;

// Without `created` the row's creation time stays unread, which is not the same as a time of 0:
// such a row cannot be identified beyond its pid.
ProcessSnapshotEntry row_of(std::uint32_t pid, std::optional<std::uint64_t> created,
                            std::optional<std::uint32_t> parent = std::nullopt) {
  ProcessSnapshotEntry row;
  row.pid = pid;
  row.name = "p" + std::to_string(pid) + ".exe";
  if (created) row.creation_time = *created;
  row.parent_pid = parent;
  return row;
}

// Providers over scripted answers that count their calls.
struct ScriptedProviders {
  Result<std::vector<ProcessSnapshotEntry>> rows = std::vector<ProcessSnapshotEntry>{};
  std::optional<std::uint32_t> foreground;
  std::optional<ProcessIdSet> visible = ProcessIdSet{};
  ProcessIdSet top_level;
  std::function<void(std::vector<ProcessSnapshotEntry>&)> fill = [](auto&) {};

  int list_calls = 0;
  int foreground_calls = 0;
  int visible_calls = 0;
  int top_level_calls = 0;
  int fill_calls = 0;
  std::vector<std::uint32_t> described;

  // The lambdas hold a pointer to this script, so it must outlive the record built from them and
  // stay where it is. Answers are read at call time, not when make() runs.
  ObservationProviders make() {
    ObservationProviders p;
    p.process_list = [this]() -> Result<std::vector<ProcessSnapshotEntry>> {
      ++list_calls;
      return rows;
    };
    p.foreground_process_id = [this] {
      ++foreground_calls;
      return foreground;
    };
    p.visible_windows = [this] {
      ++visible_calls;
      return visible;
    };
    p.top_level_windows = [this] {
      ++top_level_calls;
      return top_level;
    };
    // Describes whatever pid it is given as the same game, so the recorded pids are what shows
    // whom the record asked about.
    p.describe_process = [this](std::uint32_t pid) -> std::optional<ForegroundProcess> {
      described.push_back(pid);
      return ForegroundProcess{"game.exe", native_path("C:\\Games\\game.exe"), pid};
    };
    p.fill_details = [this](std::vector<ProcessSnapshotEntry>& r) {
      ++fill_calls;
      fill(r);
    };
    return p;
  }
};

// Equal pointers, not just equal contents, show that the second request got the kept object. The
// zero sum at the start shows that building the record queries nothing.
TEST(RuntimeObservations, EachProviderRunsOnceAndOnlyOnDemand) {
  ScriptedProviders script;
  script.rows = std::vector<ProcessSnapshotEntry>{row_of(10, 5), row_of(11, 6)};
  script.foreground = 10;
  script.visible = ProcessIdSet{10, 11};
  script.top_level = {10};
  RuntimeObservations observations(script.make());
  EXPECT_EQ(script.list_calls + script.foreground_calls + script.visible_calls +
                script.top_level_calls + script.fill_calls,
            0);

  auto first = observations.observe_process_list();
  auto second = observations.observe_process_list();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ((*first)->size(), 2u);
  EXPECT_EQ(script.list_calls, 1);
  // Nobody asked for windows or details.
  EXPECT_EQ(script.visible_calls, 0);
  EXPECT_EQ(script.fill_calls, 0);

  EXPECT_EQ(observations.observe_foreground_process_id(), 10u);
  EXPECT_EQ(observations.observe_foreground_process_id(), 10u);
  EXPECT_EQ(script.foreground_calls, 1);

  auto visible = observations.observe_visible_windows();
  auto visible_again = observations.observe_visible_windows();
  ASSERT_TRUE(visible && visible_again);
  EXPECT_EQ(visible->get(), visible_again->get());
  EXPECT_EQ(**visible, (ProcessIdSet{10, 11}));
  EXPECT_EQ(script.visible_calls, 1);

  auto top = observations.observe_top_level_windows();
  EXPECT_EQ(top, observations.observe_top_level_windows());
  EXPECT_EQ(*top, ProcessIdSet{10});
  EXPECT_EQ(script.top_level_calls, 1);

  // Describing the foreground process builds on the pid already observed: foreground_calls stays
  // at 1, and pid 10 is described once for two requests.
  auto foreground = observations.observe_foreground_process();
  ASSERT_TRUE(foreground);
  EXPECT_EQ(foreground->pid, 10u);
  EXPECT_TRUE(observations.observe_foreground_process());
  EXPECT_EQ(script.described, std::vector<std::uint32_t>{10});
  EXPECT_EQ(script.foreground_calls, 1);

  // Details are filled into the list already collected, so the processes are not listed a second
  // time.
  ASSERT_TRUE(observations.observe_process_list_with_details());
  ASSERT_TRUE(observations.observe_process_list_with_details());
  EXPECT_EQ(script.fill_calls, 1);
  EXPECT_EQ(script.list_calls, 1);
}

// A failure is kept like a value: four requests make one provider call and return the same text.
// With no rows to complete, the details provider is not called at all.
TEST(RuntimeObservations, FailedProcessListStaysFailedForTheRecord) {
  ScriptedProviders script;
  script.rows = fail("Failed to read running process list.");
  RuntimeObservations observations(script.make());
  for (int i = 0; i < 2; ++i) {
    auto plain = observations.observe_process_list();
    auto detailed = observations.observe_process_list_with_details();
    ASSERT_FALSE(plain);
    ASSERT_FALSE(detailed);
    EXPECT_EQ(failure_text(plain), "Failed to read running process list.");
    EXPECT_EQ(failure_text(detailed), "Failed to read running process list.");
  }
  EXPECT_EQ(script.list_calls, 1);
  EXPECT_EQ(script.fill_calls, 0);
}

// Here the details request itself has to trigger the listing. The provider's own error text must
// come through unchanged, and the plain request after it reuses the failure.
TEST(RuntimeObservations, DetailsCallFirstAlsoCollectsTheListOnce) {
  ScriptedProviders script;
  script.rows = fail("The walk stopped (os error 31)");
  RuntimeObservations observations(script.make());
  EXPECT_EQ(failure_text(observations.observe_process_list_with_details()),
            "The walk stopped (os error 31)");
  EXPECT_EQ(failure_text(observations.observe_process_list()), "The walk stopped (os error 31)");
  EXPECT_EQ(script.list_calls, 1);
}

// A missing set from the provider becomes a failure with a fixed text, and three requests cost one
// call. Recovery takes a new record: the script's counter spans both records, so 2 means one call
// for each.
TEST(RuntimeObservations, FailedVisibleWindowsAreUnavailableUntilTheNextRecord) {
  ScriptedProviders script;
  script.visible = std::nullopt;
  {
    RuntimeObservations cycle(script.make());
    for (int i = 0; i < 3; ++i) {
      auto visible = cycle.observe_visible_windows();
      ASSERT_FALSE(visible);
      EXPECT_EQ(failure_text(visible), "Visible windows are unavailable.");
    }
    EXPECT_EQ(script.visible_calls, 1);
  }
  script.visible = ProcessIdSet{4};
  RuntimeObservations next_cycle(script.make());
  auto visible = next_cycle.observe_visible_windows();
  ASSERT_TRUE(visible);
  EXPECT_EQ(**visible, ProcessIdSet{4});
  EXPECT_EQ(script.visible_calls, 2);
}

// No foreground window is an answer too, so it must be remembered as already asked; otherwise the
// second request would call the provider again. For visible windows an empty set is a success,
// unlike the missing set that stands for a failure.
TEST(RuntimeObservations, EmptyAnswersAreValuesNotFailures) {
  ScriptedProviders script;
  RuntimeObservations observations(script.make());
  EXPECT_FALSE(observations.observe_foreground_process_id());
  EXPECT_FALSE(observations.observe_foreground_process_id());
  EXPECT_EQ(script.foreground_calls, 1);
  EXPECT_TRUE(observations.observe_top_level_windows()->empty());
  auto visible = observations.observe_visible_windows();
  ASSERT_TRUE(visible);
  EXPECT_TRUE((*visible)->empty());
  // No foreground window: nobody is described, and the tree is empty.
  EXPECT_FALSE(observations.observe_foreground_process());
  EXPECT_TRUE(script.described.empty());
  EXPECT_TRUE(observations.foreground_process_tree({row_of(1, 1), row_of(2, 2, 1)})->empty());
}

// Details are looked up by pid after the list was taken, so they may belong to a newer process.
// They are kept only where the creation time is known both before and after and is the same: pid
// 10 has 100 both times and keeps them. Pid 11 goes from 200 to 250, pid 12 had no time at first
// and pid 13 loses its own, so these three are wiped.
TEST(RuntimeObservations, DetailsOfAReusedPidAreDiscarded) {
  ScriptedProviders script;
  script.rows = std::vector<ProcessSnapshotEntry>{row_of(10, 100), row_of(11, 200),
                                                  row_of(12, std::nullopt), row_of(13, 300)};
  script.fill = [](std::vector<ProcessSnapshotEntry>& rows) {
    for (ProcessSnapshotEntry& row : rows) {
      row.image_path = native_path("C:\\app\\" + row.name);
      row.user_name = "alice";
      row.can_set_information = true;
      row.service_account = kMarkNo;
      row.critical = kMarkNo;
    }
    rows[1].creation_time = 250;                    // pid 11 now another process
    rows[2].creation_time = 400;                    // pid 12 unknown before, known now
    rows[3].creation_time =
        Err<TimesUnread>{TimesUnread::ReadFailed};  // pid 13 can no longer be confirmed
  };
  RuntimeObservations observations(script.make());
  auto detailed = observations.observe_process_list_with_details();
  ASSERT_TRUE(detailed);
  const auto& rows = **detailed;

  ASSERT_TRUE(rows[0].creation_time);
  EXPECT_EQ(*rows[0].creation_time, 100u);
  ASSERT_TRUE(rows[0].image_path);
  EXPECT_EQ(rows[0].image_path->text, "C:\\app\\p10.exe");
  EXPECT_EQ(rows[0].user_name, "alice");
  EXPECT_TRUE(rows[0].can_set_information);
  EXPECT_EQ(rows[0].critical, kMarkNo);

  for (std::size_t i : {1u, 2u, 3u}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(rows[i].image_path);
    EXPECT_FALSE(rows[i].user_name);
    EXPECT_FALSE(rows[i].can_set_information);
    EXPECT_EQ(rows[i].service_account, kMarkUnknown);
    EXPECT_EQ(rows[i].critical, kMarkUnknown);
  }
  // The times of the first listing survive as well: 200 rather than 250, none rather than 400, and
  // 300 despite the failed second read. A row goes on standing for the process that was listed.
  ASSERT_TRUE(rows[1].creation_time);
  EXPECT_EQ(*rows[1].creation_time, 200u);
  EXPECT_FALSE(rows[2].creation_time);
  ASSERT_TRUE(rows[3].creation_time);
  EXPECT_EQ(*rows[3].creation_time, 300u);
}

// Details go into a new list, not into the one already handed out, so a holder of the plain list
// does not see rows change. The new list then replaces the kept one and answers plain requests
// too.
TEST(RuntimeObservations, ListHandedOutEarlierKeepsItsRows) {
  ScriptedProviders script;
  script.rows = std::vector<ProcessSnapshotEntry>{row_of(10, 100)};
  script.fill = [](std::vector<ProcessSnapshotEntry>& rows) {
    rows[0].image_path = native_path("C:\\a.exe");
  };
  RuntimeObservations observations(script.make());
  auto plain = observations.observe_process_list();
  ASSERT_TRUE(plain);
  auto detailed = observations.observe_process_list_with_details();
  ASSERT_TRUE(detailed);
  EXPECT_FALSE((*plain)->at(0).image_path);
  ASSERT_TRUE((*detailed)->at(0).image_path);
  // Asked again after the details, the plain list is the completed one.
  auto later = observations.observe_process_list();
  ASSERT_TRUE(later);
  EXPECT_EQ(later->get(), detailed->get());
  EXPECT_TRUE((*later)->at(0).image_path);
}

// A row joins the tree when its parent is in it and is not younger than the row. Pid 40 fails, as
// 900 < 1000; pid 41 would fit under 40 (950 >= 900) but 40 is not in the tree. Pid 80 falls out
// in the same way, because its parent 50 has no time. Pid 60 passes on equality, 1000 <= 1000.
TEST(RuntimeObservations, ProcessTreeFollowsParentsOlderThanTheirChildren) {
  ScriptedProviders script;
  script.foreground = 10;
  RuntimeObservations observations(script.make());
  const std::vector<ProcessSnapshotEntry> rows = {
      row_of(1, 1),                  // unrelated
      row_of(10, 1000),              // foreground
      row_of(20, 1100, 10),          // child
      row_of(30, 1200, 20),          // grandchild
      row_of(40, 900, 10),           // claims pid 10 as parent but is older: pid reused
      row_of(41, 950, 40),           // below the impostor
      row_of(50, std::nullopt, 10),  // no creation time
      row_of(60, 1000, 10),          // same instant as the parent counts as a child
      row_of(70, 1300, 10),
      row_of(80, 1400, 50),  // parent without a creation time
  };
  auto tree = observations.foreground_process_tree(rows);
  const ForegroundProcessTree expected = {
      {10, 1000}, {20, 1100}, {30, 1200}, {60, 1000}, {70, 1300}};
  EXPECT_EQ(*tree, expected);

  // Kept for the record, whatever rows a later caller passes.
  EXPECT_EQ(observations.foreground_process_tree({row_of(10, 5)}), tree);
}

// The root needs both a row and a creation time, since children are compared with that time. A new
// record is built per case because a record keeps its first tree.
TEST(RuntimeObservations, ProcessTreeIsEmptyWithoutAnIdentifiableForeground) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> foreground;
    std::vector<ProcessSnapshotEntry> rows;
  };
  const std::vector<Case> cases = {
      {"no foreground", std::nullopt, {row_of(10, 1000), row_of(20, 1100, 10)}},
      {"foreground not in the rows", 99, {row_of(10, 1000), row_of(20, 1100, 10)}},
      {"foreground without creation time", 10, {row_of(10, std::nullopt), row_of(20, 1, 10)}},
      // The last row of a pid stands for it.
      {"last row of the pid lacks a time", 10, {row_of(10, 1000), row_of(10, std::nullopt)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedProviders script;
    script.foreground = c.foreground;
    RuntimeObservations observations(script.make());
    EXPECT_TRUE(observations.foreground_process_tree(c.rows)->empty());
  }
}

// Taking the first row of pid 10 instead would let pid 20 in, as 1000 <= 1500, and give the root
// the time 1000.
TEST(RuntimeObservations, ProcessTreeUsesTheLastRowOfADuplicatedPid) {
  ScriptedProviders script;
  script.foreground = 10;
  RuntimeObservations observations(script.make());
  // The newer instance of pid 10 (time 2000) is the parent; the child of the old one is older
  // than it and is left out.
  auto tree = observations.foreground_process_tree(
      {row_of(10, 1000), row_of(20, 1500, 10), row_of(10, 2000), row_of(30, 2500, 10)});
  EXPECT_EQ(*tree, (ForegroundProcessTree{{10, 2000}, {30, 2500}}));
}

// The tree is found through an index of each parent's children; on random forests, with reused
// pids, rows without times and duplicated pids, it is what following the rule row by row gives.
TEST(RuntimeObservations, ProcessTreeOfRandomForestsFollowsTheRule) {
  // The fixed seed yields the same forests on each execution, so the run number in a failure
  // message is enough to find the case again.
  std::mt19937 random(11);
  auto pick = [&](int n) { return static_cast<std::uint32_t>(random() % static_cast<unsigned>(n)); };
  for (int run = 0; run < 100; ++run) {
    std::vector<ProcessSnapshotEntry> rows;
    const int count = 1 + static_cast<int>(pick(200));
    for (int i = 0; i < count; ++i) {
      std::optional<std::uint64_t> created;
      // About one row in ten has no time and one in eight no parent. Pids and parents both come
      // from 0 to 59, so more than 60 rows must repeat a pid, and a row can even be its own parent
      // or part of a loop.
      if (pick(10) != 0) created = pick(1000);
      std::optional<std::uint32_t> parent;
      if (pick(8) != 0) parent = pick(60);
      rows.push_back(row_of(pick(60), created, parent));
    }
    const std::uint32_t foreground = pick(60);

    // The rule, row by row: the last row of a pid stands for it.
    std::map<std::uint32_t, const ProcessSnapshotEntry*> index;
    for (const ProcessSnapshotEntry& row : rows)
      index[row.pid] = &row;
    // A pid is marked when it is pushed, so it is expanded once at most. Without this, two rows
    // with equal times that name each other as parent would keep the loop going forever.
    std::set<std::uint32_t> visited;
    auto root = index.find(foreground);
    if (root != index.end() && root->second->creation_time.has_value()) {
      std::vector<std::uint32_t> stack{foreground};
      visited.insert(foreground);
      while (!stack.empty()) {
        const ProcessSnapshotEntry& parent = *index.at(stack.back());
        const std::uint32_t parent_pid = stack.back();
        stack.pop_back();
        // A pid can get in through an earlier row that has a time while its last row has none. It
        // stays in the tree, but no children are sought below it.
        if (!parent.creation_time.has_value()) continue;
        for (const ProcessSnapshotEntry& row : rows) {
          if (row.parent_pid == parent_pid && row.creation_time.has_value() &&
              *parent.creation_time <= *row.creation_time && visited.insert(row.pid).second) {
            stack.push_back(row.pid);
          }
        }
      }
    }
    // Goes over the rows again, so a repeated pid ends with the time of its last row that has one.
    // With times 500, 700 and none, the result is 700.
    ForegroundProcessTree expected;
    for (const ProcessSnapshotEntry& row : rows) {
      if (visited.count(row.pid) && row.creation_time.has_value())
        expected[row.pid] = *row.creation_time;
    }

    ScriptedProviders script;
    script.foreground = foreground;
    RuntimeObservations observations(script.make());
    EXPECT_EQ(*observations.foreground_process_tree(rows), expected) << "run " << run;
  }
}

// Pid 200 is listed as tool.exe and then reused by other.exe with a time 7 units later. The
// mismatch must drop the path and user of the new process, while the row keeps the old time; pid
// 100 is unchanged and gets its path.
TEST(RuntimeObservations, SystemProvidersReadTheMachine) {
  testing::FakeSystem machine;
  machine.processes.add(100, "game.exe", "C:\\Games\\game.exe");
  machine.processes.add(200, "tool.exe", "C:\\Tools\\tool.exe").parent_pid = 100;
  machine.windows.add(1, 100);
  machine.windows.foreground = 1;
  RuntimeObservations observations(
      system_observation_providers(machine.processes, machine.windows));

  auto plain = observations.observe_process_list();
  ASSERT_TRUE(plain);
  ASSERT_EQ((*plain)->size(), 2u);
  ASSERT_TRUE((*plain)->at(1).creation_time);
  // Copied before the process exits, because the replacement's time is set relative to it and the
  // row is compared with it later.
  const std::uint64_t old_time = *(*plain)->at(1).creation_time;

  // Pid 200 exits and is reused before the details are read.
  machine.processes.exit(200);
  machine.processes.add(200, "other.exe", "C:\\Other\\other.exe").creation_time = old_time + 7;

  auto detailed = observations.observe_process_list_with_details();
  ASSERT_TRUE(detailed);
  const auto& rows = **detailed;
  ASSERT_TRUE(rows[0].image_path);
  EXPECT_EQ(rows[0].image_path->text, "C:\\Games\\game.exe");
  EXPECT_EQ(*rows[1].creation_time, old_time);
  EXPECT_FALSE(rows[1].image_path);
  EXPECT_FALSE(rows[1].user_name);

  EXPECT_EQ(observations.observe_foreground_process_id(), 100u);
  auto foreground = observations.observe_foreground_process();
  ASSERT_TRUE(foreground);
  EXPECT_EQ(foreground->name, "game.exe");
  EXPECT_EQ(foreground->image_path.text, "C:\\Games\\game.exe");
  auto visible = observations.observe_visible_windows();
  ASSERT_TRUE(visible);
  EXPECT_EQ(**visible, ProcessIdSet{100});
  // Reading details must leave no process handle open.
  EXPECT_EQ(machine.processes.live_handles, 0);
}

// Failures of the fake sources arrive as the same texts that the scripted tests expect. The count
// of walks stays at 1 after another request, so a failed walk is not repeated within the record.
TEST(RuntimeObservations, SystemProvidersReportFailuresWithTheirTexts) {
  testing::FakeSystem machine;
  machine.processes.snapshot_fails = true;
  machine.windows.enumeration_fails = true;
  RuntimeObservations observations(
      system_observation_providers(machine.processes, machine.windows));
  EXPECT_EQ(failure_text(observations.observe_process_list()),
            "Failed to read running process list.");
  EXPECT_EQ(failure_text(observations.observe_visible_windows()),
            "Visible windows are unavailable.");
  EXPECT_EQ(machine.processes.calls["walk_processes"], 1);
  EXPECT_FALSE(observations.observe_process_list());
  EXPECT_EQ(machine.processes.calls["walk_processes"], 1);
}

}  // namespace
}  // namespace quellmark
