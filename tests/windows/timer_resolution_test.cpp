// Timer Resolution against Wine's winmm: the device range and a refused period, and the pass
// holding a 2 ms request while the test's own window is in front, then releasing it.

#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/timer_resolution.h"
#include "observation/process_lists.h"
#include "observation/process_snapshot.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/system_timer.h"
#include "platform/windows/window_queries.h"
#include "recovery/recovery_client.h"
#include "windows/support/test_window.h"
#include "windows/support/trusting_processes.h"

namespace quellmark {
namespace {

// Checks the timer wrapper directly, then runs whole evaluate_timer_resolution passes against the
// live foreground window. The second test makes three passes that share one state and one log:
// refused, granted, released. Their order matters, since the release needs the request the second
// pass left in the guard, and the closing check expects one log entry from each pass.
TEST(WineTimerResolution, TheDeviceRangeIsReadAndAPeriodOutsideItRefused) {
  platform::windows::WindowsSystemTimer timer;
  auto caps = timer.device_caps();
  ASSERT_TRUE(caps) << caps.error().message;
  EXPECT_GE(caps->period_min_ms, 1u);
  EXPECT_GE(caps->period_max_ms, caps->period_min_ms);
  auto refused = timer.begin_period(0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, static_cast<std::uint32_t>(TIMERR_NOCANDO));
}

TEST(WineTimerResolution, TheOwnWindowInFrontHoldsATwoMillisecondRequestUntilReleased) {
  testing::TestWindow front;
  ASSERT_NE(front.window, nullptr);
  // The rule applies to the foreground process, so the passes below mean nothing unless this
  // window is really in front.
  ASSERT_EQ(GetForegroundWindow(), front.window);

  platform::windows::WindowsProcesses real;
  // Wine does not answer IsProcessCritical; the test vouches for its own process.
  testing::TrustingProcesses processes(real);
  processes.trust(GetCurrentProcessId());
  // The test asks for its own image path so that the rule names whatever executable is running it.
  auto own =
      real.open_process(GetCurrentProcessId(), platform::process_access::kQueryLimitedInformation);
  ASSERT_TRUE(own);
  auto image = real.image_path(**own);
  ASSERT_TRUE(image);

  platform::windows::WindowsWindowQueries windows;
  platform::windows::WindowsProcessControl control;
  platform::windows::WindowsPathResolver paths;
  platform::windows::WindowsSystemTimer timer;
  RecoveryClient client;
  ControlContext context{processes, control, paths, client, GetCurrentProcessId()};
  ActionLog log;

  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.timer_resolution.enabled = true;
  // The rule asks for 15000, which is 1.5 ms in units of 100 ns. The request comes out as 20000,
  // or 2.00 ms, the next whole millisecond.
  settings.timer_resolution.rules = {TimerResolutionRule{true, image->text, 15000}};

  // Lives across all the passes, because its guard holds the request between them.
  TimerResolutionState state;
  {
    // Unvouched, the gate refuses the foreground app it wants, and says why once: Wine leaves
    // IsProcessCritical unanswered.
    ControlContext untrusted{real, control, paths, client, GetCurrentProcessId()};
    RuntimeObservations observations(system_observation_providers(real, windows));
    const TimerResolutionStatus status =
        evaluate_timer_resolution(untrusted, timer, state, log, settings, observations);
    EXPECT_EQ(status.status_text, kCriticalProcessRefusal);
    // A refusal must leave no request behind, so the next pass starts without one.
    EXPECT_FALSE(state.guard.active());
    ASSERT_EQ(action_log_entries(log).size(), 1u);
    EXPECT_EQ(action_log_entries(log)[0].reason, kCriticalProcessRefusal);
  }
  {
    // Fresh observations, this time through the wrapper that vouches for this process; timer,
    // state, log and settings are the same as before.
    RuntimeObservations observations(system_observation_providers(processes, windows));
    const TimerResolutionStatus status =
        evaluate_timer_resolution(context, timer, state, log, settings, observations);
    EXPECT_EQ(status.status_text, "Timer resolution request active.") << status.error.value_or("");
    EXPECT_EQ(status.current_request, 20000u);
    EXPECT_EQ(status.request_owner, image->text);
    EXPECT_FALSE(status.failed);
    EXPECT_TRUE(status.minimum_supported && status.maximum_supported);
    EXPECT_TRUE(state.guard.active());
  }

  // Only the general switch changes. The window stays in front and the rule stays enabled, so the
  // release can come only from the automation being turned off.
  settings.general.enabled = false;
  RuntimeObservations observations(system_observation_providers(processes, windows));
  const TimerResolutionStatus released =
      evaluate_timer_resolution(context, timer, state, log, settings, observations);
  EXPECT_EQ(released.status_text, "Timer resolution control disabled.");
  EXPECT_FALSE(released.failed) << released.error.value_or("");
  EXPECT_FALSE(state.guard.active());

  std::vector<std::string> reasons;
  for (const ActionLogEntry& entry : action_log_entries(log))
    reasons.push_back(entry.reason);
  // Compares the whole list in order, so an extra entry fails the test as surely as a missing one.
  EXPECT_EQ(reasons,
            (std::vector<std::string>{
                std::string(kCriticalProcessRefusal),
                "Requested timer resolution 2.00 ms while " + image->text + " is foreground.",
                "Released timer resolution request 2.00 ms: automation disabled."}));
}

}  // namespace
}  // namespace quellmark
