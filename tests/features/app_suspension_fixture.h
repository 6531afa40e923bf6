/*
 * Sets App Suspension on top of the fake system: a shell process owns the foreground window, so a
 * game added by a test starts in the background. State, registry and log outlive a single call,
 * and scope() lends them to the feature's functions, while evaluate() runs a whole evaluation over
 * observations built fresh for that call. Tests move the clock themselves and read results from
 * the jobs, the state and lines().
 */
#pragma once

// App Suspension on the simulated machine: processes, windows, jobs, connection tables and audio
// sessions, the registry it shares with the CPU Limiter, a clock the test moves, and the action
// log in a compact text form.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/suspension_fixture.h"
#include "features/app_suspension.h"
#include "features/app_suspension_evaluator.h"
#include "features/pass_test_support.h"
#include "support/fake_activity.h"
#include "support/fake_connection_tables.h"

namespace quellmark::testing {

inline constexpr std::uint32_t kShellPid = 500;
inline constexpr std::uint32_t kGamePid = 4312;
inline constexpr const char* kGameExe = "C:\\Games\\game.exe";

inline AppSuspensionRule suspendable(std::string path = kGameExe) {
  AppSuspensionRule rule;
  rule.enabled = true;
  rule.executable_path = std::move(path);
  return rule;
}

// App Suspension on for the game, freezing at once.
inline AppSuspensionSettings suspension_settings(std::uint64_t delay_seconds = 0) {
  AppSuspensionSettings settings;
  settings.enabled = true;
  settings.background_delay_seconds = delay_seconds;
  settings.suspendable_apps.push_back(suspendable());
  return settings;
}

struct AppSuspensionFixture : SuspensionFixture {
  // scope() dereferences the registry pointer, so it is filled here, before a test can lend a
  // scope.
  AppSuspensionFixture() {
    processes.add(kShellPid, "shell.exe", "C:\\Apps\\shell.exe");
    windows.add(1, kShellPid);
    windows.foreground = 1;
    registry = std::make_shared<SharedSuspensionRegistry>(context_of());
  }

  AppSuspensionScope scope() { return {state, *registry, paths, log, clock}; }

  AppSuspensionStatus evaluate(const AppSuspensionSettings& settings,
                               std::optional<std::string> requested = std::nullopt,
                               bool automation = true, bool cross_session = true) {
    // Built per call, so a window or process changed between two evaluations is seen by the
    // second.
    RuntimeObservations observations(system_observation_providers(processes, windows));
    AppSuspensionScope lent = scope();
    const AppSuspensionCall call{settings, automation, cross_session,
                                 observations.observe_foreground_process_id(),
                                 std::move(requested)};
    return evaluate_app_suspension(lent, env, call, observations);
  }

  // The manual freeze the Process List makes.
  SuspensionResult<void> suspend_manually(std::uint32_t pid) {
    AppSuspensionScope lent = scope();
    const ProcessTarget target = target_of(pid);
    // The `true` that closes the entry marks it as manual, which keeps automatic releases away
    // from it.
    return suspend_and_track_process(lent, SuspensionRequest{target, 0},
                                     SuspendedProcessEntry{target.name, target.executable_path,
                                                           clock.now(), target.creation_time, true},
                                     true);
  }

  bool frozen(std::uint32_t pid) { return jobs.frozen(job_name(pid)); }

  // Takes just the entries logged since the previous call, so a second read is empty unless
  // something was logged in between.
  std::vector<std::string> lines() {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : fresh.take(log))
      texts.push_back(describe_entry(entry, false));
    return texts;
  }

  FakeWindowQueries windows;
  FakeConnectionTables tables;
  FakeAudioSessions audio;
  // Points at the tables and audio fakes of this object, so a test that changes them changes what
  // the next evaluation sees.
  PassEnvironment env{.control = context, .clock = clock, .connections = &tables, .audio = &audio};
  std::shared_ptr<SharedSuspensionRegistry> registry;
  AppSuspensionState state;
  ActionLog log{clock};
  NewEntries fresh;
};

}  // namespace quellmark::testing
