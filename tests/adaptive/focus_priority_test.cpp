/*
 * Drives the focus priority step by step with hand-made requests and a clock that moves only when
 * told to. A first request normally just stores the identity of the foreground app in state.focus;
 * a later one raises the candidates once the stability delay has passed. When the app or its set
 * of processes changes, the claims that no longer fit are released. State and failures persist
 * between apply() calls, so the order and time steps within a test are part of what it checks.
 */
#include "adaptive/focus_priority.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "adaptive/adaptive_engine_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::kAboveClass;
using testing::kGamePid;
using testing::kHighClass;
using testing::kNormalClass;

// The expected log lines contain these pids as text, so changing one means changing those strings
// too.
constexpr std::uint32_t kEditor = 4400, kHelper = 4401;

class FocusPriority : public ::testing::Test, public testing::AdaptiveMachine {
 public:
  FocusPriority() {
    processes.add(kEditor, "editor.exe", "C:\\Apps\\editor.exe");
    processes.add(kHelper, "helper.exe", "C:\\Apps\\helper.exe");
  }

  // Copies the fake process's path and creation time, which the tests alter to stand for another
  // app. The pid must exist, as the lookup is dereferenced unchecked.
  FocusCandidate candidate(std::uint32_t pid) {
    const testing::FakeProcess& p = *processes.find(pid);
    return {p.exe_file, p.image_path->text, p.creation_time, pid};
  }
  // The foreground pid needn't be among the candidates, and one test depends on that. The delay
  // and bound mode keep the request's defaults unless a test sets them.
  FocusPriorityRequest request(std::uint32_t foreground, std::vector<std::uint32_t> pids,
                               std::string name = {}) {
    FocusPriorityRequest r;
    r.foreground_pid = foreground;
    r.foreground_name = name.empty() ? processes.find(foreground)->exe_file : name;
    for (std::uint32_t pid : pids)
      r.candidates.push_back(candidate(pid));
    return r;
  }
  // The clock moves before the call, so step is the time since the previous request, not the time
  // that follows.
  FocusPriorityOutcome apply(const FocusPriorityRequest& r, std::chrono::nanoseconds step) {
    clock.offset += step;
    FocusServices services{context, priority, clock, log};
    return apply_focus_process_priority(services, state.focus, state.failures, r, false);
  }
  // Gives claimed priorities back so that the next case of a loop starts without any.
  void release() {
    FocusServices services{context, priority, clock, log};
    release_focus_process_priority(services, state.focus, state.failures, true, "test");
  }
};

TEST_F(FocusPriority, ANewForegroundAppWaitsForTheStabilityDelay) {
  // The first look starts the delay and 750 ms later the claim is due, which sets up the app that
  // is about to lose focus.
  apply(request(kGamePid, {kGamePid}), 0ns);
  apply(request(kGamePid, {kGamePid}), 750ms);
  ASSERT_EQ(priority_class(kGamePid), kAboveClass);
  new_entries();

  // A to B: A's claim goes at once, B waits until exactly 750 ms after it was first seen.
  apply(request(kEditor, {kEditor, kHelper}), 1s);
  // The second that passed before this request doesn't count towards the editor's delay, since it
  // is seen here for the first time.
  EXPECT_EQ(priority_class(kGamePid), kNormalClass);
  EXPECT_EQ(priority_class(kEditor), kNormalClass);
  EXPECT_THAT(new_entries(), ElementsAre("Restore - : Restored focus process priority for 1 "
                                         "process: foreground app changed before stability "
                                         "delay."));
  // One millisecond short of the delay. The next step of 1 ms makes it 750 exactly, which is
  // already enough.
  apply(request(kEditor, {kEditor, kHelper}), 749ms);
  EXPECT_EQ(priority_class(kEditor), kNormalClass);
  EXPECT_THAT(new_entries(), IsEmpty());
  const FocusPriorityOutcome at = apply(request(kEditor, {kEditor, kHelper}), 1ms);
  EXPECT_EQ(priority_class(kEditor), kAboveClass);
  EXPECT_EQ(priority_class(kHelper), kAboveClass);
  EXPECT_EQ(at.skipped, 0u);
  EXPECT_FALSE(at.failures);
  EXPECT_THAT(new_entries(),
              ElementsAre("Apply 4400 editor.exe: Set focus process priority to Above Normal.",
                          "Apply 4401 helper.exe: Set focus process priority to Above Normal."));

  // A helper that leaves the app loses its claim while the app stays in front.
  apply(request(kEditor, {kEditor}), 1s);
  // Leaving the helper out of the candidates is what releases it. The log shows a single restored
  // process, so the editor isn't touched.
  EXPECT_EQ(priority_class(kHelper), kNormalClass);
  EXPECT_THAT(new_entries(), ElementsAre("Restore - : Restored focus process priority for 1 "
                                         "process: foreground focus changed."));
}

TEST_F(FocusPriority, WhatCountsAsAnotherForegroundApp) {
  struct Case {
    std::string name;
    std::function<void(FocusPriorityRequest&)> change;
    bool restarts;
  };
  // A creation time one tick later means the pid now belongs to another process. Spaces and letter
  // case in the name don't make a different app.
  const std::vector<Case> cases = {
      {"reused pid", [](FocusPriorityRequest& r) { r.candidates[0].creation_time += 1; }, true},
      {"other path",
       [](FocusPriorityRequest& r) { r.candidates[0].executable_path = "C:\\Other\\game.exe"; },
       true},
      {"name in other letter case",
       [](FocusPriorityRequest& r) { r.foreground_name = " GAME.exe "; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the previous case's identity, so the two requests below go through storing and then
    // claiming again.
    state.focus.reset();
    apply(request(kGamePid, {kGamePid}), 1s);
    apply(request(kGamePid, {kGamePid}), 1s);
    ASSERT_EQ(priority_class(kGamePid), kAboveClass);
    FocusPriorityRequest changed = request(kGamePid, {kGamePid});
    c.change(changed);
    apply(changed, 1s);
    // A restart drops the claim at once and begins a new delay, hence the normal class. Otherwise
    // the raised class stays in place.
    EXPECT_EQ(priority_class(kGamePid), c.restarts ? kNormalClass : kAboveClass);
    release();
  }
}

TEST_F(FocusPriority, ALaunchingAppIsClaimedAtOnceAndAnUnknownIdentityForgetsTheDelay) {
  // At three seconds old the app counts as launching, so the very first request claims it, with no
  // step of the clock.
  started_ago(kGamePid, 3s);
  apply(request(kGamePid, {kGamePid}), 0ns);
  EXPECT_EQ(priority_class(kGamePid), kAboveClass);

  // The editor is in front but only the game is a candidate, so no identity can be found for it.
  // The stored one is forgotten and the game's claim released.
  const FocusPriorityOutcome none = apply(request(kEditor, {kGamePid}), 1s);
  EXPECT_FALSE(state.focus);
  EXPECT_EQ(priority_class(kGamePid), kNormalClass);
  EXPECT_THAT(new_entries(), ::testing::Contains("Restore - : Restored focus process priority for "
                                                 "1 process: foreground process identity "
                                                 "unavailable."));
  // A release that ran without errors reports a summary with count 0. When there was nothing to
  // release, as in the next request, no summary is set at all.
  ASSERT_TRUE(none.failures);
  EXPECT_EQ(none.failures->count, 0u);
  const FocusPriorityOutcome empty = apply(request(kGamePid, {}), 1s);
  EXPECT_FALSE(empty.failures);  // nothing was left to release
}

TEST_F(FocusPriority, BoundModesAreMeasuredOnTheAppsOwnClass) {
  struct Case {
    BoundMode mode;
    std::uint32_t own_class;
    std::uint64_t skipped;
    std::uint32_t after;
  };
  // The target is Above Normal and both processes share the starting class, so a refusal counts 2.
  // Raise-only skips a class already at the target, while exact accepts it without a change. High
  // is left alone in all three modes, and lower-only won't lift Normal.
  const std::vector<Case> cases = {
      {BoundMode::ExactUnlessHigh, kAboveClass, 0, kAboveClass},
      {BoundMode::RaiseOnlyUnlessHigh, kAboveClass, 2, kAboveClass},
      {BoundMode::ExactUnlessHigh, kHighClass, 2, kHighClass},
      {BoundMode::LowerOnlyUnlessHigh, kHighClass, 2, kHighClass},
      {BoundMode::RaiseOnlyUnlessHigh, kHighClass, 2, kHighClass},
      {BoundMode::LowerOnlyUnlessHigh, kNormalClass, 2, kNormalClass},
      {BoundMode::RaiseOnlyUnlessHigh, kNormalClass, 0, kAboveClass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    SCOPED_TRACE(c.own_class);
    control.attributes(kEditor).priority_class = c.own_class;
    control.attributes(kHelper).priority_class = c.own_class;
    FocusPriorityRequest r = request(kEditor, {kEditor, kHelper});
    r.bound_mode = c.mode;
    // Even with no delay two requests are needed: one to store the identity and one to claim.
    r.stability_delay_ms = 0;
    apply(r, 0ns);  // the first look only stores the identity
    new_entries();
    const FocusPriorityOutcome outcome = apply(r, 1s);
    EXPECT_EQ(outcome.skipped, c.skipped);
    EXPECT_EQ(priority_class(kEditor), c.after);
    // A log entry is expected exactly when the class changed, so an accepted claim at the same
    // class stays silent.
    EXPECT_EQ(new_entries().empty(), c.after == c.own_class);
    // This has to restart the identity step as well. Otherwise the next case would claim on its
    // first request, and its log entry would be thrown away.
    release();
  }
}

TEST_F(FocusPriority, ExitedProcessesAreSkippedAndRepeatedFailuresStopTheRetries) {
  FocusPriorityRequest r = request(kEditor, {kEditor, kHelper});
  r.stability_delay_ms = 0;
  apply(r, 0ns);
  // The helper is gone but still listed in the request, so it must be counted as skipped, with no
  // failure logged.
  processes.exit(kHelper);
  new_entries();
  const FocusPriorityOutcome exited = apply(r, 1s);
  EXPECT_EQ(exited.skipped, 1u);
  EXPECT_THAT(new_entries(), ElementsAre("Apply 4400 editor.exe: Set focus process priority to "
                                         "Above Normal."));

  // Leaves the editor alone, so the counts below refer to one process.
  r.candidates.pop_back();
  // Attempts 1 to 3 each report one failure, counted per call and not added up. The fourth skips
  // the process and names its path as newly suppressed.
  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    // The class has to differ from the wanted one, or there would be nothing to set and the
    // prepared error would not be met.
    control.attributes(kEditor).priority_class = kNormalClass;  // changed by someone else
    control.failures["SetPriorityClass"] = {31};
    const FocusPriorityOutcome outcome = apply(r, 1s);
    if (attempt < 4) {
      ASSERT_TRUE(outcome.failures);
      EXPECT_EQ(outcome.failures->count, 1u);
      EXPECT_THAT(outcome.newly_suppressed, IsEmpty());
    } else {
      EXPECT_EQ(outcome.skipped, 1u);
      EXPECT_THAT(outcome.newly_suppressed, ElementsAre("C:\\Apps\\editor.exe"));
    }
  }
  // The path is reported as newly suppressed only once, so a fifth request returns an empty list.
  EXPECT_THAT(apply(r, 1s).newly_suppressed, IsEmpty());
}

}  // namespace
}  // namespace quellmark
