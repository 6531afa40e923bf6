// The Windows event and input callbacks over the shared record: which notifications matter under
// which settings, what they set, and when they wake the runner.

#include "runtime/event_callbacks.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "runtime/activity_fixture.h"
#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using platform::WindowsEventKind;
using Kind = WindowsEventKind;
using testing::RecordingWakeWords;
using testing::TestClock;

using testing::kTestPlan;
using testing::quiet_settings;
// An absolute path, which the suspension cases depend on: the same rule with the bare name
// "game.exe" is expected to make no foreground or window event matter.
constexpr const char* kApp = "C:\\Games\\game.exe";
constexpr const char* kPlan = kTestPlan;

// The neutral base of most cases: on it alone theme, foreground, power and session events are all
// expected to be irrelevant, so whatever a case adds is what makes an event count. Its master
// switch is on, which is why the cases that need it off say so themselves.
Settings quiet() { return quiet_settings(); }

// The change works on a fresh quiet copy, so cases share nothing. A change that first assigns
// default_settings() throws the quiet base away entirely and starts from the defaults instead.
Settings with(std::function<void(Settings&)> change) {
  Settings settings = quiet();
  change(settings);
  return settings;
}

// The section is switched on even when the rule is not, so a case with enabled false tests the
// rule's own flag. Default arguments are lost when a function is converted to std::function, so
// callers wrap this in a lambda, while foreground_rule can be passed to with() directly.
void suspension_rule(Settings& s, std::string path = kApp, bool enabled = true) {
  s.app_suspension.enabled = true;
  AppSuspensionRule rule;
  rule.enabled = enabled;
  rule.executable_path = std::move(path);
  s.app_suspension.suspendable_apps.push_back(rule);
}

// Sets only the foreground plan section. A foreground event then matters but a created window does
// not, which separates this rule from a suspension rule, where both matter.
void foreground_rule(Settings& s) {
  s.by_foreground.enabled = true;
  ByForegroundRule rule;
  rule.enabled = true;
  rule.executable_path = kApp;
  rule.power_plan_guid = kPlan;
  s.by_foreground.rules.push_back(rule);
}

// Each argument takes away one condition while the section stays on: enabled false leaves a rule
// that is off, plan false a rule with no plan to switch to. Either is enough to make a time event
// irrelevant.
void time_rule(Settings& s, bool enabled = true, bool plan = true) {
  s.by_time.enabled = true;
  ByTimeRule rule;
  rule.enabled = enabled;
  if (plan) rule.power_plan_guid = kPlan;
  s.by_time.rules.push_back(rule);
}

struct RelevanceCase {
  const char* name;
  Kind kind;
  Settings settings;
  bool relevant;
};

// Asks the relevance decision directly, with no shared record or wake involved. Most irrelevant
// rows are a relevant one with a single condition changed, so a failing row points at the
// condition that was misjudged.
TEST(WindowsEventRelevance, EachKindUnderItsOwnRule) {
  const RelevanceCase cases[] = {
      // Theme: the interface's theme or accent follows Windows; the master switch does not count.
      {"theme with defaults", Kind::Theme, default_settings(), true},
      {"theme with the master switch off", Kind::Theme,
       with([](Settings& s) {
         // The quiet base does not follow the Windows theme, so the defaults are put back before
         // the master switch is turned off. Otherwise the row would be irrelevant for the wrong
         // reason.
         s = default_settings();
         s.general.enabled = false;
       }),
       true},
      {"theme with the adaptive engine on", Kind::Theme,
       with([](Settings& s) {
         s = default_settings();
         s.adaptive_engine.enabled = true;
       }),
       false},
      {"theme through the Windows accent", Kind::Theme,
       with([](Settings& s) { s.general.accent.source = AccentSource::Windows; }), true},
      {"theme neither followed", Kind::Theme, quiet(), false},
      // Foreground.
      {"foreground without work", Kind::Foreground, quiet(), false},
      {"foreground for a plan rule", Kind::Foreground, with(foreground_rule), true},
      {"foreground with the master switch off", Kind::Foreground,
       with([](Settings& s) {
         // The rule stays complete and enabled, so the master switch alone turns the expected
         // answer from true to false.
         foreground_rule(s);
         s.general.enabled = false;
       }),
       false},
      {"foreground for a suspension rule", Kind::Foreground,
       with([](Settings& s) { suspension_rule(s); }), true},
      {"foreground for a relative suspension path", Kind::Foreground,
       with([](Settings& s) { suspension_rule(s, "game.exe"); }), false},
      {"foreground for a disabled suspension rule", Kind::Foreground,
       with([](Settings& s) { suspension_rule(s, kApp, false); }), false},
      {"foreground for a per-process feature", Kind::Foreground,
       with([](Settings& s) { s.process_priority.enabled = true; }), true},
      {"foreground for a per-process feature under the adaptive engine", Kind::Foreground,
       with([](Settings& s) {
         // The section switch is enough for a per-process feature and no rule is added, unlike App
         // Suspension, which needs an enabled rule with a full path. The adaptive engine then
         // cancels that interest, although the feature itself is still on.
         s.process_priority.enabled = true;
         s.adaptive_engine.enabled = true;
       }),
       false},
      // Window created.
      {"window for a suspension rule", Kind::WindowCreated,
       with([](Settings& s) { suspension_rule(s); }), true},
      {"window for a plan rule alone", Kind::WindowCreated, with(foreground_rule), false},
      {"window for a per-process feature", Kind::WindowCreated,
       with([](Settings& s) { s.memory_trim.enabled = true; }), true},
      {"window under the adaptive engine", Kind::WindowCreated,
       with([](Settings& s) {
         s.memory_trim.enabled = true;
         s.adaptive_engine.enabled = true;
       }),
       false},
      {"window for a relative suspension path", Kind::WindowCreated,
       with([](Settings& s) { suspension_rule(s, "  game.exe"); }), false},
      // Power.
      {"power without work", Kind::Power, quiet(), false},
      {"power for the adaptive engine", Kind::Power,
       with([](Settings& s) { s.adaptive_engine.enabled = true; }), true},
      {"power with the master switch off", Kind::Power,
       with([](Settings& s) {
         // The adaptive engine makes power events matter, the opposite of its effect on theme,
         // foreground and window events. The master switch still overrides it.
         s.adaptive_engine.enabled = true;
         s.general.enabled = false;
       }),
       false},
      // Session.
      {"session while the theme follows Windows", Kind::Session, default_settings(), true},
      {"session without anything", Kind::Session, quiet(), false},
      {"session with the master switch off", Kind::Session,
       with([](Settings& s) {
         // These are the same settings as in the theme case with the master switch off, yet the
         // answer is the opposite: a session event needs the master switch even when only the
         // theme would use it.
         s = default_settings();
         s.general.enabled = false;
       }),
       false},
      {"session for a per-process feature", Kind::Session,
       with([](Settings& s) { s.io_priority.enabled = true; }), true},
      {"session through the battery profile", Kind::Session,
       with([](Settings& s) {
         // The main profile has no work and only the battery profile has a feature on. The event
         // must still count, because the decision looks at both profiles and is not told which one
         // is in force.
         Settings battery = quiet();
         battery.gpu_priority.enabled = true;
         s.on_battery.emplace(battery);
       }),
       true},
      // Settings or time.
      {"time for a By Time rule with a plan", Kind::SettingsOrTime, with([](Settings& s) {
         time_rule(s);
       }),
       true},
      {"time for a rule without a plan", Kind::SettingsOrTime,
       with([](Settings& s) { time_rule(s, true, false); }), false},
      {"time for a disabled rule", Kind::SettingsOrTime,
       with([](Settings& s) { time_rule(s, false); }), false},
      {"time with By Time off", Kind::SettingsOrTime,
       with([](Settings& s) {
         // time_rule switches the section on, so it must be switched off afterwards. In the other
         // order the rule would turn it on again and the event would be relevant.
         time_rule(s);
         s.by_time.enabled = false;
       }),
       false},
  };
  for (const RelevanceCase& c : cases)
    EXPECT_EQ(windows_event_relevant(c.kind, c.settings), c.relevant) << c.name;
}

// One shared record with its own clock and wake counter, so each instance starts with no events,
// no changes and no wakes. The status generation starts at 1 and the theme generation at 0, which
// the expected totals below build on.
struct SharedFixture {
  explicit SharedFixture(const Settings& settings)
      : shared(RuntimeSharedStart{std::make_shared<const Settings>(settings), 1, 1}, words,
               clock) {}

  // Returns a copy taken under the lock, so the caller can compare flags without holding it. Tests
  // that take the mutex themselves read the state directly instead of calling this.
  PendingFlags pending() {
    std::lock_guard lock(shared.mutex);
    return shared.state.pending;
  }
  // Moves by one for each event that is recorded as a change and stays put for ignored ones, so
  // the difference between two readings counts the accepted events.
  std::uint64_t changes() {
    std::lock_guard lock(shared.mutex);
    return shared.state.change_counter;
  }
  // What the runner does at the head of a cycle.
  void take() { (void)take_cycle_inputs(shared); }

  // The words and the clock must stay declared before the shared record: members are built in
  // declaration order and destroyed in reverse, and the record's constructor is given both.
  RecordingWakeWords words;
  TestClock clock;
  RuntimeShared shared;
};

TEST(RecordWindowsEvent, EachKindSetsItsFlagAndWakesTheRunner) {
  // Chosen so that all six kinds are relevant at once. A kind these settings did not care about
  // would be dropped without a flag or a wake, and its case would fail.
  Settings settings = with([](Settings& s) {
    suspension_rule(s);
    time_rule(s);
    s.general.theme_mode = ThemeMode::System;
  });
  struct Case {
    Kind kind;
    bool PendingFlags::*flag;
  };
  const Case cases[] = {
      {Kind::Foreground, &PendingFlags::foreground_changed},
      {Kind::WindowCreated, &PendingFlags::window_created},
      {Kind::Power, &PendingFlags::power_changed},
      {Kind::Session, &PendingFlags::session_changed},
      {Kind::SettingsOrTime, &PendingFlags::settings_or_time_changed},
      {Kind::Theme, &PendingFlags::theme_changed},
  };
  for (const Case& c : cases) {
    // A new record for every kind keeps flags and counters from carrying over, so each case can
    // expect exactly one change and one wake.
    SharedFixture fixture(settings);
    record_windows_event(fixture.shared, c.kind);
    const PendingFlags pending = fixture.pending();
    EXPECT_TRUE(pending.*c.flag) << static_cast<int>(c.kind);
    // The bools add up as integers, so a sum of 1, together with the check above, proves that the
    // expected flag is set and none of the other five is.
    EXPECT_EQ(pending.foreground_changed + pending.window_created + pending.power_changed +
                  pending.session_changed + pending.settings_or_time_changed +
                  pending.theme_changed,
              1)
        << static_cast<int>(c.kind);
    EXPECT_EQ(fixture.changes(), 1u);
    EXPECT_EQ(fixture.words.wakes.load(), 1);
    EXPECT_EQ(fixture.shared.wake_word.load(), 1u);
  }
}

TEST(RecordWindowsEvent, ThemeMovesTheStatusAndThemeGenerations) {
  SharedFixture fixture(default_settings());
  // Two events with no cycle between them must both count, although the first already left the
  // theme flag pending. The theme generation goes from 0 to 2 and the status generation from 1 to
  // 3, with the hint kept equal to the latter.
  record_windows_event(fixture.shared, Kind::Theme);
  record_windows_event(fixture.shared, Kind::Theme);
  std::lock_guard lock(fixture.shared.mutex);
  EXPECT_EQ(fixture.shared.state.theme_generation, 2u);
  EXPECT_EQ(fixture.shared.state.status_generation, 3u);
  EXPECT_EQ(fixture.shared.status_generation_hint.load(), 3u);
}

TEST(RecordWindowsEvent, IrrelevantNotificationsChangeNothing) {
  // The master switch off: a foreground switch neither sets a flag nor wakes the runner.
  Settings off = with(foreground_rule);
  off.general.enabled = false;
  SharedFixture fixture(off);
  record_windows_event(fixture.shared, Kind::Foreground);
  // The theme event is dropped for a different reason from the foreground one: the master switch
  // does not matter to it, but the quiet settings follow neither the Windows theme nor its accent.
  record_windows_event(fixture.shared, Kind::Theme);
  EXPECT_FALSE(fixture.pending().foreground_changed);
  EXPECT_FALSE(fixture.pending().theme_changed);
  EXPECT_EQ(fixture.changes(), 0u);
  EXPECT_EQ(fixture.words.wakes.load(), 0);
}

TEST(RecordWindowsEvent, AnEventOnlyTheBatteryProfileNeedsIsKeptOnMainsPower) {
  Settings settings = quiet();
  // The time rule exists only in the battery profile. Dropping the event because the main profile
  // has no use for it would lose it for good if the power source changed before the next cycle.
  settings.on_battery.emplace(with([](Settings& s) { time_rule(s); }));
  SharedFixture fixture(settings);
  record_windows_event(fixture.shared, Kind::SettingsOrTime);
  EXPECT_TRUE(fixture.pending().settings_or_time_changed);
  EXPECT_EQ(fixture.words.wakes.load(), 1);
}

TEST(RecordWindowsEvent, NothingChangesAfterStop) {
  SharedFixture fixture(with([](Settings& s) {
    suspension_rule(s);
    s.general.theme_mode = ThemeMode::System;
  }));
  {
    // The braces release the lock before the recording calls, which work on the same record. The
    // settings above would otherwise make these events count, so the stopped flag alone has to
    // hold them back.
    std::lock_guard lock(fixture.shared.mutex);
    fixture.shared.state.stopped = true;
  }
  for (Kind kind : {Kind::Foreground, Kind::WindowCreated, Kind::Power, Kind::Session,
                    Kind::SettingsOrTime, Kind::Theme}) {
    record_windows_event(fixture.shared, kind);
  }
  // App Suspension is on, so without the stop this key press would have set the shortcut flag.
  // Input has to respect the stop just as window events do.
  record_input_activity(fixture.shared, kKeyboardInput | kSwitchShortcut);
  std::lock_guard lock(fixture.shared.mutex);
  const RuntimeSharedState& state = fixture.shared.state;
  EXPECT_FALSE(state.pending.foreground_changed || state.pending.window_created ||
               state.pending.power_changed || state.pending.session_changed ||
               state.pending.settings_or_time_changed || state.pending.theme_changed ||
               state.pending.suspension_shortcut_pressed);
  EXPECT_EQ(state.theme_generation, 0u);
  EXPECT_EQ(state.status_generation, 1u);
  EXPECT_EQ(state.change_counter, 0u);
  EXPECT_EQ(fixture.words.wakes.load(), 0);
}

// --- Input activity ----------------------------------------------------------------------------

Settings by_activity(bool keyboard, bool mouse) {
  Settings settings = testing::by_activity_settings(keyboard, mouse);
  // The later tests are built around these 300 seconds: a gap of 301 s is a resumption, one of 299
  // s is not.
  settings.by_activity.idle_timeout_seconds = 300;
  return settings;
}

TEST(RecordInputActivity, InstantsFollowEveryEventOfATrackedDevice) {
  SharedFixture fixture(quiet());
  // Only the keyboard is tracked. The clock then moves 5 s, so the instant expected below can come
  // only from the recorded key and not from this reset.
  fixture.shared.reset_input_activity(true, false);
  fixture.take();
  fixture.clock.advance(5s);
  record_input_activity(fixture.shared, kKeyboardInput);
  record_input_activity(fixture.shared, kMouseInput | kMousePress);
  std::lock_guard lock(fixture.shared.mutex);
  EXPECT_EQ(fixture.shared.state.last_keyboard_input, fixture.clock.now());
  // The mouse is not hooked: it stays untracked.
  EXPECT_FALSE(fixture.shared.state.last_mouse_input.has_value());
  // Nothing in the settings cares: no flag, no wake.
  EXPECT_FALSE(fixture.shared.state.pending.input_activity);
  EXPECT_FALSE(fixture.shared.state.pending.suspension_mouse_pressed);
}

TEST(RecordInputActivity, FlagsAndWakesPerSettings) {
  struct Case {
    const char* name;
    Settings settings;
    InputActivityFlags flags;
    bool input_activity;
    bool shortcut;
    bool press;
  };
  // No suspendable app is listed: for the shortcut and the mouse press the section switch is
  // enough, whereas a foreground event also needs an enabled rule with a full path.
  Settings suspension = with([](Settings& s) { s.app_suspension.enabled = true; });
  Settings suspension_master_off = suspension;
  suspension_master_off.general.enabled = false;
  Settings battery_suspension = quiet();
  battery_suspension.on_battery.emplace(suspension);
  Settings battery_activity = quiet();
  battery_activity.on_battery.emplace(by_activity(true, false));
  Settings activity_off = by_activity(true, true);
  activity_off.by_activity.enabled = false;
  const Case cases[] = {
      {"nothing configured", quiet(), kKeyboardInput | kSwitchShortcut, false, false, false},
      {"shortcut under App Suspension", suspension, kKeyboardInput | kSwitchShortcut, false, true,
       false},
      {"press under App Suspension", suspension, kMouseInput | kMousePress, false, false, true},
      {"plain key under App Suspension", suspension, kKeyboardInput, false, false, false},
      {"App Suspension with the master switch off", suspension_master_off,
       kMouseInput | kMousePress, false, false, false},
      {"App Suspension only on battery", battery_suspension, kKeyboardInput | kSwitchShortcut,
       false, true, false},
      {"keyboard resumes for keyboard detection", by_activity(true, false), kKeyboardInput, true,
       false, false},
      {"mouse does not count for keyboard detection", by_activity(true, false), kMouseInput, false,
       false, false},
      {"mouse resumes for mouse detection", by_activity(false, true), kMouseInput | kMousePress,
       true, false, false},
      {"By Activity off", activity_off, kKeyboardInput, false, false, false},
      {"By Activity only on battery", battery_activity, kKeyboardInput, true, false, false},
  };
  for (const Case& c : cases) {
    SharedFixture fixture(c.settings);
    fixture.shared.reset_input_activity(true, true);
    fixture.take();
    // Counted after the reset and the take, so only wakes caused by the events below are measured.
    const int wakes = fixture.words.wakes.load();
    // One second past the 300 s idle timeout, so the next input of a watched device is a
    // resumption. The activity rows would expect no flag for input that merely continued.
    fixture.clock.advance(301s);
    record_input_activity(fixture.shared, c.flags);
    const PendingFlags pending = fixture.pending();
    EXPECT_EQ(pending.input_activity, c.input_activity) << c.name;
    EXPECT_EQ(pending.suspension_shortcut_pressed, c.shortcut) << c.name;
    EXPECT_EQ(pending.suspension_mouse_pressed, c.press) << c.name;
    const bool woken = c.input_activity || c.shortcut || c.press;
    EXPECT_EQ(fixture.words.wakes.load() - wakes, woken ? 1 : 0) << c.name;
    // A second event before the runner looks wakes nobody again.
    record_input_activity(fixture.shared, c.flags);
    // The clock has not moved, so the repeat is no new resumption, and a shortcut or press flag is
    // still waiting for the runner. The total stays at one wake, or at none where nothing was
    // configured.
    EXPECT_EQ(fixture.words.wakes.load() - wakes, woken ? 1 : 0) << c.name;
  }
}

TEST(RecordInputActivity, SteadyMouseMovesWakeTheRunnerOnlyWhenInputResumes) {
  SharedFixture fixture(by_activity(true, true));
  fixture.shared.reset_input_activity(true, true);
  fixture.take();
  auto run_cycles = [&fixture] {
    const std::uint64_t before = fixture.changes();
    for (int cycle = 0; cycle < 100; ++cycle) {
      // Taking the inputs before every burst clears what is pending. Otherwise a flag left over
      // from an earlier move could hide later ones that wrongly ask for a wake.
      fixture.take();
      for (int move = 0; move < 12; ++move) {
        // A run makes 100 x 12 = 1200 moves 8 ms apart, 9.6 s in all, so no gap inside it comes
        // near the 300 s timeout.
        fixture.clock.advance(8ms);
        record_input_activity(fixture.shared, kMouseInput);
      }
    }
    return fixture.changes() - before;
  };
  // Active from the start: moving on never wakes the runner.
  EXPECT_EQ(run_cycles(), 0u);
  // After an idle gap as long as the idle timeout, the first move wakes it once.
  fixture.clock.advance(300s);
  // The first move comes 300.008 s after the last one and counts as a resumption; the other 1199
  // follow 8 ms apart and do not. In the last run the first gap is 299.008 s, so nothing counts.
  EXPECT_EQ(run_cycles(), 1u);
  // A gap shorter than the timeout is no resumption.
  fixture.clock.advance(299s);
  EXPECT_EQ(run_cycles(), 0u);
  std::lock_guard lock(fixture.shared.mutex);
  // The instant still follows the very last move although almost none of them woke the runner. A
  // stale instant would make steady movement look like an idle gap.
  EXPECT_EQ(fixture.shared.state.last_mouse_input, fixture.clock.now());
}

TEST(RecordInputActivity, TheSmallestIdleTimeoutOfTheWatchingProfilesDecides) {
  Settings settings = by_activity(true, true);
  settings.by_activity.idle_timeout_seconds = 600;
  Settings battery = by_activity(true, true);
  battery.by_activity.idle_timeout_seconds = 60;
  settings.on_battery.emplace(battery);
  SharedFixture fixture(settings);
  fixture.shared.reset_input_activity(true, true);
  fixture.take();
  // 61 s is well short of the main profile's 600 s but past the battery profile's 60 s, so the
  // input counts as a resumption only if the smaller of the two decides.
  fixture.clock.advance(61s);
  record_input_activity(fixture.shared, kKeyboardInput);
  EXPECT_TRUE(fixture.pending().input_activity);
}

// --- Hook pairs --------------------------------------------------------------------------------

TEST(InputHookPairs, WhatTheSettingsAskFor) {
  struct Case {
    const char* name;
    Settings settings;
    bool needed;
    // The keyboard hook comes first and the mouse hook second, as the row with keyboard detection
    // off shows with {false, true}.
    InputHookPair pair;
  };
  Settings suspension = with([](Settings& s) { s.app_suspension.enabled = true; });
  // Detection is off for both devices, so App Suspension is the only thing left to ask for hooks,
  // and it must get both whatever By Activity detects.
  suspension.by_activity.input_detection.keyboard = false;
  suspension.by_activity.input_detection.mouse = false;
  Settings resume_only = by_activity(true, true);
  // Without the power-save plan the hooks are no longer needed, even though both devices are still
  // detected. Adding only a performance plan in the next copy makes them needed again.
  resume_only.by_activity.power_plans.power_save_guid.reset();
  Settings resume_with_plan = resume_only;
  resume_with_plan.by_activity.power_plans.performance_guid = kPlan;
  Settings controller_only = by_activity(false, false);
  Settings master_off = suspension;
  master_off.general.enabled = false;
  Settings keyboard_off_both = by_activity(false, true);
  keyboard_off_both.on_battery.emplace(by_activity(false, true));
  Settings battery_needs = quiet();
  battery_needs.on_battery.emplace(by_activity(true, false));
  // Mouse detection is now off in both profiles, so only the battery profile's keyboard detection
  // asks for a hook and the pair must be {true, false}.
  battery_needs.by_activity.input_detection.mouse = false;
  const Case cases[] = {
      {"defaults", default_settings(), false, {true, true}},
      {"App Suspension alone gives both hooks", suspension, true, {true, true}},
      {"By Activity with keyboard detection off", by_activity(false, true), true, {false, true}},
      {"keyboard detection off in both profiles", keyboard_off_both, true, {false, true}},
      {"resume without a performance plan", resume_only, false, {true, true}},
      {"resume with a performance plan", resume_with_plan, true, {true, true}},
      {"controller detection only", controller_only, false, {false, false}},
      {"App Suspension with the master switch off", master_off, false, {true, true}},
      {"only the battery profile", battery_needs, true, {true, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(input_hooks_needed(c.settings), c.needed) << c.name;
    // The pair is compared only where hooks are needed, so the pairs in the other rows are not
    // checked.
    if (c.needed) {
      EXPECT_EQ(wanted_input_hooks(c.settings), c.pair) << c.name;
    }
  }
}

}  // namespace
}  // namespace quellmark
