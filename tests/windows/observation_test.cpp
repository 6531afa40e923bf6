// The observation code on the real Win32 platform under Wine: snapshots of real processes, the
// gate with and without the test decorator, windows the test opens, and the processor figures.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "core/text.h"
#include "observation/cpu_load.h"
#include "observation/process_lists.h"
#include "observation/process_lookup.h"
#include "observation/process_path.h"
#include "observation/process_snapshot.h"
#include "observation/process_usage.h"
#include "observation/processor_topology.h"
#include "observation/running_apps.h"
#include "observation/window_observation.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/processes.h"
#include "platform/windows/system_info.h"
#include "platform/windows/window_queries.h"
#include "support/temp_dir.h"
#include "windows/support/child_process.h"
#include "windows/support/test_window.h"
#include "windows/support/trusting_processes.h"

namespace quellmark {
namespace {

namespace access = platform::process_access;
using platform::windows::WindowsProcesses;
using testing::ChildProcess;

// Sixty echo requests to the loopback address, about one a second, keep the child alive for
// roughly a minute, longer than a test here should need it.
constexpr const wchar_t* kPing = L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1";

// The result points into the given rows and is good only while that vector is left unchanged; null
// means that no row has the pid.
const ProcessSnapshotEntry* find_row(const std::vector<ProcessSnapshotEntry>& rows,
                                     std::uint32_t pid) {
  for (const auto& row : rows) {
    if (row.pid == pid) return &row;
  }
  return nullptr;
}

TEST(WineObservation, SnapshotListsWineProcessesAndAChild) {
  ChildProcess child(kPing);
  ASSERT_TRUE(child.started());
  WindowsProcesses processes;
  auto rows = snapshot_running_processes(processes);
  ASSERT_TRUE(rows) << rows.error().message;
  // Completes the rows in place, so it has to run before the details are checked below.
  fill_process_details(processes, *rows);

  EXPECT_NE(find_row(*rows, GetCurrentProcessId()), nullptr);
  // Wine runs services.exe itself, so finding it shows that the snapshot reaches beyond this test
  // and its child.
  EXPECT_TRUE(std::any_of(rows->begin(), rows->end(),
                          [](const auto& row) { return row.name == "services.exe"; }));
  // Pid 0 is the system's idle entry, not a process that can be opened, and must not be listed.
  for (const auto& row : *rows)
    EXPECT_NE(row.pid, 0u);

  const ProcessSnapshotEntry* row = find_row(*rows, child.pid());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->name, "ping.exe");
  EXPECT_EQ(row->parent_pid, GetCurrentProcessId());
  // The child starts in its parent's session, so this process's own session id is the expected
  // value.
  DWORD own_session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &own_session);
  EXPECT_EQ(row->session_id, own_session);
  ASSERT_TRUE(row->creation_time.has_value());
  FILETIME creation{}, exit{}, kernel{}, user{};
  ASSERT_TRUE(GetProcessTimes(child.handle(), &creation, &exit, &kernel, &user));
  // The high half is widened to 64 bits before the shift, since a 32-bit value cannot be shifted
  // by 32. A high part of 1 and a low part of 5 give 4294967301.
  EXPECT_EQ(*row->creation_time,
            (std::uint64_t{creation.dwHighDateTime} << 32) | creation.dwLowDateTime);
  ASSERT_TRUE(row->image_path.has_value());
  // The leading backslash makes the whole file name match, so "\myping.exe" would not pass. Case
  // is ignored because a path may be spelled either way.
  EXPECT_TRUE(ends_with_ascii_icase(row->image_path->text, "\\ping.exe")) << row->image_path->text;
  EXPECT_TRUE(row->image_path->valid_unicode);
  EXPECT_TRUE(row->user_name.has_value());
  // Wine answers no critical query: the mark stays unknown rather than guessed.
  EXPECT_EQ(row->critical, kMarkUnknown);

  auto described = describe_process_by_pid(processes, child.pid());
  ASSERT_TRUE(described.has_value());
  EXPECT_EQ(described->name, "ping.exe");
}

TEST(WineObservation, GateRefusesAChildUntilTheDecoratorVouchesForIt) {
  ChildProcess child(kPing);
  ASSERT_TRUE(child.started());
  WindowsProcesses real;
  // Exactly these two rights are asked for; the terminate check further down relies on that one
  // being absent.
  auto handle =
      real.open_process(child.pid(), access::kSetInformation | access::kQueryLimitedInformation);
  ASSERT_TRUE(handle) << handle.error().message;

  // Wine leaves the critical mark unknown, and the gate treats unknown as a reason to refuse.
  auto refused =
      check_process_modifiable(real, "ping.exe", RequiredProcessAccess::SetInformation, **handle);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Critical or unverifiable processes cannot be modified.");

  testing::TrustingProcesses trusting(real);
  // Trust is given by pid. The handle stays the same, so the decorator's word is all that changes
  // between the refusal above and the admission below.
  trusting.trust(child.pid());
  auto admitted = check_process_modifiable(trusting, "ping.exe",
                                           RequiredProcessAccess::SetInformation, **handle);
  EXPECT_TRUE(admitted) << (admitted ? "" : admitted.error().message);
  // The handle holds no terminate right, and the access check reads what it really holds.
  auto denied =
      check_process_modifiable(trusting, "ping.exe", RequiredProcessAccess::Terminate, **handle);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message, "Windows denied process control access.");
  // Built-in names are refused before anything is asked.
  auto built_in =
      check_process_modifiable(trusting, "explorer.exe", RequiredProcessAccess::None, **handle);
  // The handle is still the vouched-for child's and no access is required, so the name alone is
  // left as the ground for refusal.
  ASSERT_FALSE(built_in);
  EXPECT_EQ(built_in.error().message, "Built-in Windows processes cannot be modified.");
}

TEST(WineObservation, RunningAppsUsageAndStopTargetOfAChild) {
  ChildProcess child(kPing);
  ASSERT_TRUE(child.started());
  WindowsProcesses real;
  testing::TrustingProcesses trusting(real);
  trusting.trust(child.pid());
  // Hands back an empty icon for any path, so the lists are built without reading icons from real
  // files.
  const IconExtractor no_icon = [](const platform::NativePath&) { return SharedAppIcon(); };

  // Under Wine nothing is verifiably modifiable, so only the vouched-for child is offered; the
  // rest are kept, marked refused with the gate's text, after the offered ones.
  auto offered = [](const std::vector<RunningApp>& list) {
    return std::count_if(list.begin(), list.end(),
                         [](const RunningApp& app) { return !app.refused(); });
  };
  auto untrusted = build_running_apps(real, {}, no_icon);
  ASSERT_TRUE(untrusted) << untrusted.error().message;
  EXPECT_EQ(offered(*untrusted), 0);
  auto ping = std::find_if(untrusted->begin(), untrusted->end(),
                           [](const RunningApp& app) { return app.name == "ping.exe"; });
  // Fatal, because the iterator is read on the next line.
  ASSERT_NE(ping, untrusted->end());
  EXPECT_EQ(ping->refusal, "Critical or unverifiable processes cannot be modified.");
  auto apps = build_running_apps(trusting, {}, no_icon);
  ASSERT_TRUE(apps) << apps.error().message;
  // The count must be one before the first element is read. Finding the child at index 0 also
  // shows that offered apps come ahead of refused ones.
  ASSERT_EQ(offered(*apps), 1);
  EXPECT_EQ((*apps)[0].name, "ping.exe");
  EXPECT_FALSE((*apps)[0].refused());

  // This snapshot comes from the undecorated processes. A stop target is made from the row alone,
  // even though Wine leaves its critical mark unknown.
  auto rows = snapshot_running_processes(real);
  ASSERT_TRUE(rows);
  fill_process_details(real, *rows);
  const ProcessSnapshotEntry* row = find_row(*rows, child.pid());
  ASSERT_NE(row, nullptr);
  auto target = process_stop_target(*row);
  ASSERT_TRUE(target) << target.error().message;
  EXPECT_EQ(target->name, "ping.exe");
  EXPECT_EQ(target->pid, child.pid());

  // A view of the child's row only, which borrows from rows and needs them to stay unchanged.
  std::span<const ProcessSnapshotEntry> remaining(row, 1);
  auto sample = sample_process_usage(real, system_clock(), remaining);
  ASSERT_TRUE(sample.has_value());
  EXPECT_EQ(sample->pid, child.pid());
  EXPECT_TRUE(sample->memory_valid);
  EXPECT_GT(sample->working_set_bytes, 0u);
  // A pid can be used again after its process ends; the equal creation time ties the sample and
  // the stop target to one process.
  EXPECT_EQ(sample->creation_time, target->creation_time);
}

TEST(WineObservation, PathsDifferingInCaseResolveToOneFile) {
  testing::TempDir dir;
  const std::string file = dir.path().string() + "\\Probe.EXE";
  // The temporary stream closes at the end of this statement, so the file is written and shut
  // before any path is compared.
  std::ofstream(dir.path() / "Probe.EXE") << "x";
  platform::windows::WindowsPathResolver files;
  std::string lower = file;
  // "Probe.EXE" has nine characters, so only the file name changes case and the directory stays as
  // it was.
  lower.replace(lower.size() - 9, 9, "probe.exe");
  EXPECT_TRUE(process_paths_match(files, file, lower));
  EXPECT_FALSE(process_paths_match(files, file, dir.path().string() + "\\missing.exe"));
  // Neither of two case variants exists: equal but for case, so they match.
  EXPECT_TRUE(process_paths_match(files, dir.path().string() + "\\Gone.exe",
                                  dir.path().string() + "\\GONE.exe"));
}

TEST(WineObservation, WindowObservationsSeeAWindowTheTestOpens) {
  platform::windows::WindowsWindowQueries windows;
  const std::uint32_t own = GetCurrentProcessId();
  {
    // The block's end destroys this window before the next one opens, so the later counts concern
    // the shown window only. While hidden it is missing from the visible set but present among the
    // top-level ones.
    testing::TestWindow hidden(false);
    ASSERT_NE(hidden.window, nullptr);
    auto visible = visible_window_process_ids(windows);
    ASSERT_TRUE(visible.has_value());
    EXPECT_EQ(visible->count(own), 0u);
    EXPECT_EQ(top_level_window_process_ids(windows).count(own), 1u);
  }
  testing::TestWindow shown(true);
  ASSERT_NE(shown.window, nullptr);
  auto visible = visible_window_process_ids(windows);
  ASSERT_TRUE(visible.has_value());
  EXPECT_EQ(visible->count(own), 1u);
  EXPECT_EQ(foreground_process_id(windows), own);
  // Windows still calls a minimized window visible, so the query must leave it out by a check of
  // its own. The messages are pumped first to let the change take effect.
  ShowWindow(shown.window, SW_MINIMIZE);
  testing::pump_messages_for(std::chrono::milliseconds(200));
  EXPECT_EQ(visible_window_process_ids(windows)->count(own), 0u);
}

TEST(WineObservation, ProcessorTopologyAndLoadAreRead) {
  platform::windows::WindowsSystemInfo system;
  auto topology = query_processor_topology(system);
  ASSERT_TRUE(topology.has_value());
  EXPECT_FALSE(topology->empty());
  // Strictly rising indexes rule out duplicates as well as disorder. The loop starts at 1 so that
  // each processor has one before it; a single processor leaves nothing to compare.
  for (std::size_t i = 1; i < topology->size(); ++i) {
    EXPECT_LT((*topology)[i - 1].index, (*topology)[i].index);
  }
  EXPECT_EQ(list_logical_processors(system).size(), topology->size());

  platform::windows::WindowsPerformanceCounters counters;
  CpuLoadSampler sampler;
  // Load is worked out between two readings, so the first call on a new sampler has no percentage
  // to give.
  EXPECT_FALSE(sample_cpu_load(sampler, false, system, counters).usage_percent.has_value());
  // Gives the processor times a chance to move on between the two readings.
  Sleep(50);
  auto second = sample_cpu_load(sampler, true, system, counters);
  // The second reading may still lack a value, which is accepted; one that is there must lie
  // between 0 and 100.
  if (second.usage_percent) {
    EXPECT_GE(*second.usage_percent, 0.0f);
    EXPECT_LE(*second.usage_percent, 100.0f);
  }
  // The sampler keeps the outcome of the frequency query, and any outcome will do here as long as
  // a query was tried.
  EXPECT_NE(sampler.frequency_query_state, FrequencyQueryState::NotTried);

  std::optional<std::vector<ProcessorTimes>> baseline;
  // With no baseline the call returns nothing but stores the current times in it, ready for a
  // later call to measure against.
  EXPECT_FALSE(sample_per_core_load(baseline, system).has_value());
  EXPECT_TRUE(baseline.has_value());
}

}  // namespace
}  // namespace quellmark
