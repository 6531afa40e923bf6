// The adaptive power code on the real system under Wine: a managed plan's mark seen from a
// second process while its owner lives and after it is killed, the system time zone, and the
// power and counter calls Wine lacks ending in their texts. Started with the environment switch
// below, this executable becomes, before any test runs, a process that holds a mark.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "adaptive/adaptive_load.h"
#include "platform/windows/child_process.h"
#include "platform/windows/handle.h"
#include "platform/windows/machine_marks.h"
#include "platform/windows/power_api.h"
#include "platform/windows/processes.h"
#include "platform/windows/system_info.h"
#include "platform/windows/time_zone.h"
#include "platform/windows/wide.h"
#include "power/adaptive_plan_upkeep.h"
#include "power/fake_plan_control.h"
#include "power/managed_adaptive_plan.h"
#include "recovery/power_plans.h"
#include "recovery/recovery_transport.h"
#include "support/fake_machine_marks.h"
#include "support/fake_power_api.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using platform::windows::to_utf8;
using platform::windows::to_wide;
using platform::windows::UniqueHandle;

constexpr const wchar_t* kMarkHolder = L"QUELLMARK_TEST_MARK_HOLDER";

std::wstring environment(const wchar_t* name) {
  wchar_t buffer[1024];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
  if (length == 0 || length >= 1024) return {};
  return std::wstring(buffer, length);
}

std::string own_executable() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return to_utf8(std::wstring_view(buffer, length));
}

// "name|milliseconds": holds the mark, says so, and ends without letting go after the time
// (0: waits to be killed).
[[noreturn]] void hold_mark(const std::wstring& role) {
  const std::size_t bar = role.find(L'|');
  const std::string name = to_utf8(role.substr(0, bar));
  const DWORD hold_ms = bar == std::wstring::npos ? 0 : std::stoul(role.substr(bar + 1));
  platform::windows::WindowsMachineMarks marks;
  auto mark = marks.hold(name);
  auto out = platform::windows::standard_streams();
  (void)out.output.write_all(mark ? "ready\n" : "failed\n");
  (void)out.output.flush();
  Sleep(hold_ms == 0 ? 60000 : hold_ms);
  // Ends holding it: the system abandons the mark.
  ExitProcess(0);
}

const bool kChildRole = [] {
  if (const std::wstring role = environment(kMarkHolder); !role.empty()) hold_mark(role);
  return false;
}();

std::unique_ptr<platform::ChildProcess> start_holder(const std::string& name, int hold_ms) {
  const std::wstring value = to_wide(name) + L"|" + std::to_wstring(hold_ms);
  SetEnvironmentVariableW(kMarkHolder, value.c_str());
  platform::windows::WindowsChildProcesses children;
  auto child = children.start_piped(own_executable(), {});
  SetEnvironmentVariableW(kMarkHolder, nullptr);
  EXPECT_TRUE(child) << (child ? "" : failure_text(child));
  if (!child) return nullptr;
  auto output = (*child)->take_output();
  LineReader lines(*output);
  auto line = lines.read_line();
  const std::string said = line && line->has_value() ? **line : std::string("(nothing)");
  EXPECT_EQ(said, "ready\n") << "the holder did not take the mark";
  return std::move(*child);
}

void kill(platform::ChildProcess& child) {
  UniqueHandle handle(
      OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, child.process_id()));
  ASSERT_TRUE(handle);
  ASSERT_TRUE(TerminateProcess(handle.get(), 9));
  ASSERT_EQ(WaitForSingleObject(handle.get(), 10000), WAIT_OBJECT_0);
}

// The machine's load figures as the runner reads them.
struct RealLoad {
  platform::windows::WindowsSystemInfo system;
  platform::windows::WindowsPerformanceCounters counters;
  platform::windows::WindowsProcesses processes;
  const SystemClock clock;
  LoadServices services{clock, system, counters, processes};
  AdaptiveLoadSampler sampler;
};

// A plan GUID of this run, so parallel runs never share a mark.
std::string run_plan_guid() {
  char text[40];
  std::snprintf(text, sizeof text, "%08lx-2222-3333-4444-555555555555", GetCurrentProcessId());
  return text;
}

TEST(AdaptivePlanMarkProcess, ASecondProcessSeesALiveOwnerAndAGoneOneOnceItIsKilled) {
  ASSERT_FALSE(kChildRole);
  const std::string plan = run_plan_guid();
  const std::string mark = managed_plan_mark_name(plan);
  auto holder = start_holder(mark, 0);
  ASSERT_TRUE(holder);

  platform::windows::WindowsMachineMarks marks;
  EXPECT_EQ(marks.probe(mark, 0ms), platform::MarkProbe::Held);
  EXPECT_EQ(marks.probe(mark, 200ms), platform::MarkProbe::Held);
  EXPECT_FALSE(marks.hold(mark)) << "one owner at a time";

  // Recovery leaves the live owner's plan; once the owner is gone it deletes it.
  testing::FakePowerApi power;
  const std::string balanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
  power.schemes = {{*parse_power_plan_guid(balanced), "Balanced", "", {}},
                   {*parse_power_plan_guid(plan), std::string(kManagedPlanName),
                    std::string(kManagedPlanDescriptionPrefix) + balanced, {}}};
  power.active = power.schemes[0].guid;
  EXPECT_TRUE(recover_managed_adaptive_plans(power, ManagedPlanOwners{&marks, {}, 0ms}));
  EXPECT_TRUE(power.calls.empty());

  kill(*holder);
  EXPECT_NE(marks.probe(mark, 0ms), platform::MarkProbe::Held);
  EXPECT_TRUE(recover_managed_adaptive_plans(power, ManagedPlanOwners{&marks, {}, 0ms}));
  EXPECT_EQ(power.calls.size(), 1u);
  EXPECT_FALSE(power.find(*parse_power_plan_guid(plan)));
}

TEST(AdaptivePlanMarkProcess, ABoundedWaitTakesTheMarkOfAnOwnerThatIsEnding) {
  const std::string mark = managed_plan_mark_name(run_plan_guid());
  auto holder = start_holder(mark, 300);
  ASSERT_TRUE(holder);
  platform::windows::WindowsMachineMarks marks;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(marks.probe(mark, 10000ms), platform::MarkProbe::Free) << "abandoned as it ended";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 9s);
  EXPECT_NE(marks.probe(mark, 0ms), platform::MarkProbe::Held);
}

TEST(LocalTimeZoneOnWine, TheSystemZoneRoundTripsTheCurrentTime) {
  platform::windows::WindowsLocalTimeZone zone;
  const WallTime now = std::chrono::time_point_cast<WallTime::duration>(
      std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()));
  const platform::LocalMoment moment = platform::to_local_moment(zone, now);
  const auto back = platform::local_instant(zone, moment.local);
  ASSERT_TRUE(back);
  // Only the second pass through a repeated hour comes back as the first.
  EXPECT_TRUE(*back == now || platform::to_local_moment(zone, *back).local == moment.local);

  SYSTEMTIME shown{};
  GetLocalTime(&shown);
  const std::chrono::sys_days shown_day{std::chrono::year(shown.wYear) /
                                        std::chrono::month(shown.wMonth) /
                                        std::chrono::day(shown.wDay)};
  const auto shown_time = shown_day + std::chrono::hours(shown.wHour) +
                          std::chrono::minutes(shown.wMinute) + std::chrono::seconds(shown.wSecond);
  const auto ours = std::chrono::sys_days(moment.local.date) + moment.local.time_of_day;
  EXPECT_LT(std::chrono::abs(ours - shown_time), 5s) << "the clock the user sees";
}

TEST(AdaptivePowerOnWine, TheMissingPowerCallsEndInTheirTexts) {
  platform::windows::WindowsPowerApi power;
  const std::string plan = run_plan_guid();
  // Wine 8 exports neither call (ERROR_PROC_NOT_FOUND).
  EXPECT_EQ(failure_text(duplicate_power_plan(power, plan)),
            "PowerDuplicateScheme failed with error code 127.");
  EXPECT_EQ(failure_text(configure_managed_adaptive_plan(power, plan, plan)),
            "PowerWriteFriendlyName failed with error code 127.");
  const auto none = power.duplicate_scheme(*parse_power_plan_guid(plan));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, 127u);
  EXPECT_EQ(none.error().kind, platform::OsErrorKind::FunctionMissing);
  const auto name = text_to_utf16_buffer("x");
  EXPECT_EQ(power.write_description(*parse_power_plan_guid(plan), name.data(), 4).error().code,
            127u);
}

TEST(AdaptivePowerOnWine, AnUpkeepEndsInTheActivePlanFailureAndLeavesNothing) {
  platform::windows::WindowsPowerApi power;
  platform::windows::WindowsMachineMarks marks;
  RealLoad load;
  testing::FakePlanControl control(power);
  AdaptivePlanServices services{load.services, load.sampler, power, marks, control};
  AdaptivePlanUpkeep upkeep;
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.adaptive_engine.enabled = true;
  for (int i = 0; i < 3; ++i) {
    // Wine answers PowerGetActiveScheme with ERROR_CALL_NOT_IMPLEMENTED.
    EXPECT_EQ(maintain_managed_adaptive_plan(upkeep, settings, GetCurrentProcessId(), {}, services),
              "PowerGetActiveScheme failed with error code 120.");
  }
  EXPECT_FALSE(control.plan);
  EXPECT_FALSE(upkeep.mark);
}

TEST(AdaptiveLoadOnWine, WithoutGpuEngineCountersTheQueryFailsCleanly) {
  platform::windows::WindowsPerformanceCounters counters;
  GpuEngineQuery query;
  const GpuMeasurement measured = measure_gpu_engines(query, counters);
  EXPECT_EQ(measured.error, "PDH GPU Engine query failed with status 0xC0000BB9.");
  EXPECT_FALSE(measured.busiest);
  EXPECT_FALSE(query.open);
}

TEST(AdaptiveLoadOnWine, TheIoRateIsMeasuredAcrossTwoWalks) {
  RealLoad load;
  AdaptiveLoadSampler& sampler = load.sampler;
  EXPECT_FALSE(sample_system_io_rate(sampler, load.services).total);
  ASSERT_TRUE(sampler.io.last);
  bool own = false;
  for (const auto& [key, counts] : sampler.io.last->counts)
    own = own || key.first == GetCurrentProcessId();
  EXPECT_TRUE(own) << "this process can be opened and read";
  std::this_thread::sleep_for(1100ms);
  const IoRates rates = sample_system_io_rate(sampler, load.services);
  ASSERT_TRUE(rates.total);
  EXPECT_GE(*rates.total, 0.0);
  EXPECT_EQ(*rates.total, *rates.read + *rates.write);
}

}  // namespace
}  // namespace quellmark
