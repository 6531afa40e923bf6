/*
 * Checks the sidebar status panel from the choice of a feature's status to the text that gets
 * drawn and the click it answers. The tests build a world of settings, runtime results and fake
 * system sources, change the few facts a case is about, and publish it as a snapshot. Most then
 * read the resulting panel model by section title and row label, so the English titles and labels
 * are part of what is tested. The last tests mount the finished element, look through the recorded
 * draw calls, and press the button where its label was drawn. Changes to a world have to come
 * before the model is built, because publishing copies its state.
 */
#include "ui/widgets/status_panel.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fake_platform.h"
#include "support/fake_power_source.h"
#include "support/fake_ui_platform.h"
#include "toolkit/controls.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

using testing::Mounted;
using toolkit::ButtonPressed;
using toolkit::ButtonReleased;
using toolkit::Cursor;
using toolkit::MouseButton;
using FS = FeatureStatus;

// What a row shows when there is no number for it, as distinct from "0", a real count, and "None",
// an action entry that does not exist. Written as bytes, so the comparison does not depend on the
// source file's encoding.
constexpr const char* kDash = "\xE2\x80\x94";

// Everything switched on, one status published, the plans agreeing on "{BALANCED}".
struct World {
  World() {
    settings.general.enabled = true;
    // One flag for each of the nineteen feature pages. A feature left off here would come out as
    // Inactive in its cases, whatever the rest of the setup says.
    for (bool* flag : {&settings.by_activity.enabled, &settings.by_cpu_load.enabled,
                       &settings.by_time.enabled, &settings.by_running_app.enabled,
                       &settings.by_foreground.enabled, &settings.process_priority.enabled,
                       &settings.thread_priority.enabled, &settings.dynamic_priority_boost.enabled,
                       &settings.io_priority.enabled, &settings.gpu_priority.enabled,
                       &settings.memory_priority.enabled, &settings.cpu_limiter.enabled,
                       &settings.cpu_sets_soft.enabled, &settings.processor_affinity_hard.enabled,
                       &settings.adaptive_engine.enabled, &settings.background_efficiency.enabled,
                       &settings.app_suspension.enabled, &settings.memory_trim.enabled,
                       &settings.timer_resolution.enabled}) {
      *flag = true;
    }
    // Zero stands for nothing published yet and turns statuses into Unknown and counts into
    // dashes, so the base world needs a nonzero generation.
    snapshot.status_generation = 1;
    // The two GUIDs differ in letter case alone. The cases that expect Running on a plan page
    // therefore also prove that plans are compared without regard to case; an exact comparison
    // would give Waiting.
    plan.active_plan_guid = "{BALANCED}";
    plan.target_plan_guid = "{balanced}";
    plan.target_kind = PowerPlanTargetKind::DecisionPlan;
  }

  // Copies the current state into new shared objects on each call. A snapshot taken earlier does
  // not see later changes to `status`, `plan` or `summaries`; the runtime error and the generation
  // travel with the copied `snapshot` itself.
  RuntimeSnapshot published() const {
    RuntimeSnapshot s = snapshot;
    s.status = std::make_shared<const RuntimeStatus>(status);
    s.power_plan_status = std::make_shared<const PowerPlanStatus>(plan);
    s.action_summaries = std::make_shared<const ActionSummaries>(summaries);
    return s;
  }
  // Hands the panel this world's own fakes, which is how a test can set the line status, elevation
  // or time offset beforehand and count the power reads afterwards.
  StatusPanelSystem system() { return {power, self, local_time}; }
  // Reports a missing model as a failure and carries on with an empty one, so the caller's checks
  // fail too instead of reading an empty optional. ASSERT_TRUE is no choice here, as it needs a
  // function that returns void.
  StatusPanelModel model(Page page) {
    auto m = status_panel_model(page, settings, published(), plans, system());
    EXPECT_TRUE(m.has_value());
    return m.value_or(StatusPanelModel{});
  }
  // Goes through the whole model, battery profile included, rather than calling the decision
  // function directly.
  FS decide(Page page) { return model(page).status; }

  Settings settings;
  RuntimeSnapshot snapshot;
  RuntimeStatus status = initial_runtime_status();
  PowerPlanStatus plan;
  ActionSummaries summaries;
  std::vector<PowerPlanInfo> plans;
  quellmark::testing::FakePowerSource power;
  quellmark::testing::FakeSelfProcess self;
  quellmark::testing::FakeLocalTime local_time;
};

// The value of the row labelled `label` in the section titled `title`.
std::string row_value(const StatusPanelModel& m, std::string_view title, std::string_view label) {
  for (const StatusSection& s : m.sections) {
    if (s.title != title) continue;
    for (const StatusRow& r : s.rows)
      if (r.label == label) return r.value;
  }
  return "<no row " + std::string(label) + ">";
}
// The pointer leads into `m`, so the model has to be a local that outlives it; passing a temporary
// would leave it dangling. Null means the panel has no such section, which some tests expect.
const StatusSection* section(const StatusPanelModel& m, std::string_view title) {
  for (const StatusSection& s : m.sections)
    if (s.title == title) return &s;
  return nullptr;
}

class StatusPanel : public testing::WidgetTest {};

// Each case starts from a world where the feature is on and a status is published, then sets the
// facts that compete. Where several are set, the expected status shows which rule is asked first:
// switches, then errors, then the missing first status, then what the feature itself reports.
TEST_F(StatusPanel, TheDecisionTakesTheFirstRuleThatApplies) {
  struct Case {
    const char* name;
    Page page;
    std::function<void(World&)> setup;
    FS expected;
  };
  const Case cases[] = {
      {"master switch off beats everything", Page::ProcessPriority,
       [](World& w) {
         w.settings.general.enabled = false;
         // On its own this count would give Running, and the error below would give Error.
         // Inactive shows that the master switch is asked before both.
         w.status.process_priority.adjusted_processes = 3;
         w.snapshot.runtime_error = "runner stopped";
       },
       FS::Inactive},
      {"feature off", Page::GpuPriority, [](World& w) { w.settings.gpu_priority.enabled = false; },
       FS::Inactive},
      {"nothing published yet", Page::ProcessPriority,
       [](World& w) { w.snapshot.status_generation = 0; }, FS::Unknown},
      {"a runtime error, also before the first status", Page::ByTime,
       [](World& w) {
         // Generation 0 alone gives Unknown, as in the case above. With an error beside it the
         // result is Error, so a runner that fails before its first status is still reported.
         w.snapshot.status_generation = 0;
         w.snapshot.runtime_error = "runner stopped";
       },
       FS::Error},
      {"the feature's own error", Page::CpuLimiter,
       [](World& w) {
         w.status.cpu_limiter.last_error = "job failed";
         // Processes already limited do not hide the error.
         w.status.cpu_limiter.limited_processes = 2;
       },
       FS::Error},
      {"a priority feature's failure is its error", Page::IoPriority,
       [](World& w) { w.status.io_priority.first_failure = "denied"; }, FS::Error},
      // Power-plan pages.
      {"By Time deciding, plans agree, control 0", Page::ByTime,
       [](World& w) { w.plan.source = 4; }, FS::Running},
      {"By Time deciding at control state 2", Page::ByTime,
       [](World& w) {
         // In these cases source 4 means that By Time decides. With agreeing plans that is Running
         // on its own page, while By CPU Load, further down, waits on the same source.
         w.plan.source = 4;
         // The GUIDs still agree and the source is still By Time, so the missing target kind alone
         // turns Running into Waiting.
         w.plan.target_kind = PowerPlanTargetKind::None;
       },
       FS::Waiting},
      {"By Time deciding, target differs", Page::ByTime,
       [](World& w) {
         w.plan.source = 4;
         // A different plan, not just different letter case: the decision is made but the switch
         // has not arrived.
         w.plan.target_plan_guid = "{SAVER}";
       },
       FS::Waiting},
      {"By Time deciding, no target", Page::ByTime,
       [](World& w) {
         w.plan.source = 4;
         w.plan.target_plan_guid.reset();
       },
       FS::Waiting},
      {"By Time deciding, the switch failed", Page::ByTime,
       [](World& w) {
         w.plan.source = 4;
         // The plans agree here, yet a failed switch outranks the agreement.
         w.plan.switch_failed = true;
       },
       FS::Error},
      {"By CPU Load while By Time decides", Page::ByCpuLoad, [](World& w) { w.plan.source = 4; },
       FS::Waiting},
      {"By Time while rule control is paused", Page::ByTime, [](World& w) { w.plan.source = 1; },
       FS::Paused},
      {"By CPU Load while rule control is paused", Page::ByCpuLoad,
       [](World& w) { w.plan.source = 1; }, FS::Paused},
      {"By Activity owns source 7", Page::ByActivity, [](World& w) { w.plan.source = 7; },
       FS::Running},
      {"By Foreground owns source 2", Page::ByForeground, [](World& w) { w.plan.source = 2; },
       FS::Running},
      {"no decision yet", Page::ByForeground, [](World&) {}, FS::Waiting},
      {"the engine holds the plan", Page::ByRunningApp,
       [](World& w) {
         w.plan.source = 3;
         // The rule pages pause while the engine holds the target. The same kind on the engine's
         // own page means Running, as a later case checks.
         w.plan.target_kind = PowerPlanTargetKind::ManagedAdaptivePlan;
       },
       FS::Paused},
      {"no active plan, even while paused", Page::ByTime,
       [](World& w) {
         // The engine's target kind would give Paused, but without an active plan the page can say
         // nothing about the plan, and Unknown is decided first.
         w.plan.active_plan_guid.reset();
         w.plan.target_kind = PowerPlanTargetKind::ManagedAdaptivePlan;
       },
       FS::Unknown},
      // Process pages.
      {"nothing adjusted", Page::ProcessPriority, [](World&) {}, FS::Waiting},
      {"one adjusted", Page::ProcessPriority,
       [](World& w) { w.status.process_priority.adjusted_processes = 1; }, FS::Running},
      {"memory priority has no scanned count", Page::MemoryPriority,
       [](World& w) { w.status.memory_priority.adjusted_processes = 2; }, FS::Running},
      {"GPU protected processes block", Page::GpuPriority,
       [](World& w) { w.status.gpu_priority.denied_processes = 3; }, FS::Blocked},
      {"GPU adjusted wins over protected", Page::GpuPriority,
       [](World& w) {
         // The same three denied processes gave Blocked in the case before; one adjusted process
         // is enough to make it Running.
         w.status.gpu_priority.denied_processes = 3;
         w.status.gpu_priority.defaults.adjusted_processes = 1;
       },
       FS::Running},
      {"Background Efficiency blocked", Page::BackgroundEfficiency,
       [](World& w) {
         // Here the order is the other way round from GPU priority: four applied processes do not
         // outweigh throttling being unavailable.
         w.status.background_efficiency.throttling_unavailable = true;
         w.status.background_efficiency.applied_processes = 4;
       },
       FS::Blocked},
      {"Background Efficiency denied", Page::BackgroundEfficiency,
       [](World& w) { w.status.background_efficiency.access_denied_processes = 1; }, FS::Blocked},
      {"App Suspension unsupported", Page::AppSuspension,
       [](World& w) {
         w.status.app_suspension.kind = AppSuspensionStatusKind::Unavailable;
         w.status.app_suspension.unsupported = true;
       },
       FS::Blocked},
      {"App Suspension without a foreground", Page::AppSuspension,
       [](World& w) {
         // The kind decides alone: neither the paused flag nor the one suspended process changes
         // the Unknown.
         w.status.app_suspension.kind = AppSuspensionStatusKind::ForegroundUnknown;
         w.status.app_suspension.paused = true;
         w.status.app_suspension.suspended_count = 1;
       },
       FS::Unknown},
      {"App Suspension freezing", Page::AppSuspension,
       [](World& w) {
         w.status.app_suspension.kind = AppSuspensionStatusKind::Active;
         w.status.app_suspension.suspended_count = 1;
       },
       FS::Running},
      {"Memory Trim paused", Page::MemoryTrim,
       [](World& w) {
         // A kind of the same name gives Unknown for App Suspension but Paused for Memory Trim, so
         // the two features cannot share one mapping. The five trimmed processes do not make it
         // Running.
         w.status.memory_trim.kind = MemoryTrimStatusKind::ForegroundUnknown;
         w.status.memory_trim.trimmed_processes = 5;
       },
       FS::Paused},
      {"the engine holding an agreeing plan", Page::AdaptiveEngine,
       [](World& w) { w.plan.target_kind = PowerPlanTargetKind::ManagedAdaptivePlan; },
       FS::Running},
      {"the engine holding a plan not yet switched", Page::AdaptiveEngine,
       [](World& w) {
         w.plan.target_kind = PowerPlanTargetKind::ManagedAdaptivePlan;
         // Holding the plan is not enough for the engine either. The active plan is still
         // {BALANCED}, so it waits until the switch to {ENGINE} shows.
         w.plan.target_plan_guid = "{ENGINE}";
       },
       FS::Waiting},
      {"a timer resolution in force", Page::TimerResolution,
       [](World& w) { w.status.timer_resolution.current_request = 5000; }, FS::Running},
      {"a zero resolution is none", Page::TimerResolution,
       [](World& w) { w.status.timer_resolution.current_request = 0; }, FS::Waiting},
      {"no timer resolution", Page::TimerResolution, [](World&) {}, FS::Waiting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so that no setup leaks into the next one.
    World w;
    c.setup(w);
    EXPECT_EQ(w.decide(c.page), c.expected);
    // The decision function takes no power source and works on the settings as given. With no
    // battery profile set, it has to agree with the status the model shows.
    EXPECT_EQ(decide_feature_status(c.page, w.settings, w.published()), c.expected);
  }
}

// A battery profile replaces the settings only when the line status is exactly 0 and a profile
// exists. Unplugged without a profile, plugged in, unreported and failed reads all keep the normal
// settings.
TEST_F(StatusPanel, OnBatteryTheBatteryProfileDecides) {
  struct Case {
    const char* name;
    // Empty stands for a failed power status call, which is not the same as the reported value
    // 255, though both count as not being on battery.
    std::optional<std::uint8_t> ac_line;
    bool battery_profile;
    FS expected;
  };
  const Case cases[] = {
      {"unplugged with a profile that has the feature off", 0, true, FS::Inactive},
      {"plugged in again", 1, true, FS::Running},
      {"line status not reported", 255, true, FS::Running},
      {"the power status call failed", std::nullopt, true, FS::Running},
      {"unplugged without a battery profile", 0, false, FS::Running},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    // Makes the normal settings come out as Running, so Inactive can only come from the battery
    // profile.
    w.status.process_priority.adjusted_processes = 1;
    if (c.battery_profile) {
      // Copied from the finished settings before being stored, so the profile differs from them in
      // process priority alone.
      Settings battery = w.settings;
      battery.process_priority.enabled = false;
      w.settings.on_battery.emplace(std::move(battery));
    }
    w.power.status = c.ac_line;
    EXPECT_EQ(w.decide(Page::ProcessPriority), c.expected);
    // One model takes one reading, with or without a battery profile. A second reading could
    // return another line status and mix two profiles in one panel.
    EXPECT_EQ(w.power.reads, 1);
  }
}

// Seven statuses share four tones and a fifth for errors: Paused looks like Waiting, and Blocked
// looks like Error. The text is therefore what tells those pairs apart.
TEST_F(StatusPanel, BadgesCarryTheirTextExplanationAndTone) {
  struct Case {
    FS status;
    const char* badge;
    const char* tone;
  };
  const Case cases[] = {
      {FS::Inactive, "Inactive", "common.inactive"}, {FS::Unknown, "Unknown", "common.unknown"},
      {FS::Running, "Running", "common.applied"},    {FS::Waiting, "Waiting", "common.waiting"},
      {FS::Paused, "Paused", "common.waiting"},      {FS::Blocked, "Blocked", "common.error"},
      {FS::Error, "Error", "common.error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(translate_or_key(feature_status_badge_key(c.status)), c.badge);
    EXPECT_EQ(feature_status_tone(c.status), c.tone) << c.badge;
  }
  // The same mapping once more through a whole model, together with the explanation that goes with
  // Running.
  World w;
  w.status.process_priority.adjusted_processes = 1;
  const StatusPanelModel m = w.model(Page::ProcessPriority);
  EXPECT_EQ(m.badge.text, "Running");
  EXPECT_EQ(m.badge.tone, "common.applied");
  EXPECT_EQ(m.explanation, "Runtime confirms active work or an applied policy.");
}

// A dash means the feature has no such count, or that nothing is published yet; it does not mean
// zero. Process priority, for example, has no protected count, so its row is a dash even though
// the other three have numbers.
TEST_F(StatusPanel, CountsShowWhatTheFeatureProvidesOnceAStatusIsPublished) {
  struct Case {
    const char* name;
    Page page;
    std::uint64_t generation;
    std::vector<std::string> counts;  // scanned, adjusted, protected or denied, skipped
  };
  const Case cases[] = {
      {"priority", Page::ProcessPriority, 1, {"10", "2", kDash, "3"}},
      {"efficiency", Page::BackgroundEfficiency, 1, {"11", "4", "1", "6"}},
      {"GPU", Page::GpuPriority, 1, {"12", "5", "2", "7"}},
      {"suspension", Page::AppSuspension, 1, {kDash, "8", kDash, "9"}},
      {"timer", Page::TimerResolution, 1, {kDash, kDash, kDash, kDash}},
      {"before the first status", Page::ProcessPriority, 0, {kDash, kDash, kDash, kDash}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.snapshot.status_generation = c.generation;
    // Every feature is filled in whichever page is shown, with numbers that differ between
    // features row by row. A count taken from the wrong feature would change the result: scanned
    // is 10, 11 or 12 depending on the page.
    w.status.process_priority.scanned_processes = 10;
    w.status.process_priority.adjusted_processes = 2;
    w.status.process_priority.skipped_processes = 3;
    w.status.background_efficiency.scanned_processes = 11;
    w.status.background_efficiency.applied_processes = 4;
    w.status.background_efficiency.access_denied_processes = 1;
    w.status.background_efficiency.skipped_processes = 6;
    w.status.gpu_priority.defaults.scanned_processes = 12;
    w.status.gpu_priority.defaults.adjusted_processes = 5;
    w.status.gpu_priority.denied_processes = 2;
    w.status.gpu_priority.defaults.skipped_processes = 7;
    w.status.app_suspension.waiting_count = 99;  // not one the panel shows
    w.status.app_suspension.suspended_count = 8;
    w.status.app_suspension.skipped_count = 9;
    const StatusPanelModel m = w.model(c.page);
    std::vector<std::string> counts;
    for (const char* label : {"Scanned process", "Adjusted process", "Protected or denied process",
                              "Skipped process"}) {
      // All four rows have to exist, even for the timer, which fills none of them: a missing row
      // would yield the marker text and not a dash.
      counts.push_back(row_value(m, "Process activity", label));
    }
    EXPECT_EQ(counts, c.counts);
    // Without any action summary the count is "0" once a status is published, but a dash before
    // that.
    EXPECT_EQ(row_value(m, "Successful actions", "Success count"), c.generation ? "0" : kDash);
  }
}

TEST_F(StatusPanel, ActionRowsShowTheLatestEntriesOrTheErrorOrNone) {
  ActionLogEntry ok;
  // 13 * 3600 + 4 * 60 + 5 is 47045 seconds, so the stamp is 47045999 ms. With the two-hour offset
  // set below it reads 15:04:05; the 999 ms are cut off, as rounding would give 15:04:06.
  ok.timestamp_ms = (13 * 3600 + 4 * 60 + 5) * 1000ull + 999;  // 13:04:05.999 UTC
  ok.process_name = "game.exe";
  ok.reason = "foreground";
  ActionLogEntry failed = ok;
  // Whitespace only. The name counts as blank and is shown as None, while the time and the reason
  // stay.
  failed.process_name = " \t";
  failed.reason = "access denied";
  struct Case {
    const char* name;
    std::optional<FeatureActionSummary> summary;
    std::optional<std::string> error;
    std::string success_count, last_success, failed_count, last_failed;
  };
  const Case cases[] = {
      {"no summary yet", std::nullopt, std::nullopt, "0", "None", "0", "None"},
      {"both entries, a blank name shows none",
       FeatureActionSummary{ok, failed, 7, 2},
       "ignored while an entry exists",
       "7", "[15:04:05] game.exe - foreground", "2", "[15:04:05] None - access denied"},
      {"no failed entry but an error", FeatureActionSummary{ok, std::nullopt, 1, 0}, "job failed",
       "1", "[15:04:05] game.exe - foreground", "0", "job failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.local_time.offset = std::chrono::hours(2);
    // Assigned only when the case has a summary, because operator[] would otherwise create an
    // empty entry and the "no summary yet" case would test something else.
    if (c.summary) w.summaries[ActionLogFeature::cpu_limiter] = *c.summary;
    // Another feature's summary, with counts of 40 that must not turn up in the CPU limiter's
    // rows.
    w.summaries[ActionLogFeature::process_priority] = FeatureActionSummary{ok, ok, 40, 40};
    // The error fills "Last failed" only when the summary has no failed entry. It does not raise
    // the count: in the last case the row says "job failed" beside a count of "0".
    w.status.cpu_limiter.last_error = c.error;
    const StatusPanelModel m = w.model(Page::CpuLimiter);
    EXPECT_EQ(row_value(m, "Successful actions", "Success count"), c.success_count);
    EXPECT_EQ(row_value(m, "Successful actions", "Last success"), c.last_success);
    EXPECT_EQ(row_value(m, "Failed actions", "Failed count"), c.failed_count);
    EXPECT_EQ(row_value(m, "Failed actions", "Last failed"), c.last_failed);
  }
}

// An error badge comes with what failed; an error without words is no error.
TEST_F(StatusPanel, AnErrorStateShowsItsDetailsOrIsNoError) {
  struct Case {
    const char* name;
    Page page;
    std::function<void(World&)> setup;
    FS status;
    std::string explanation;
    // The text in the "Last failed" row, which has to match the explanation when there is an
    // error. Without one the row says None while the explanation describes the waiting state.
    std::string last_failed;
  };
  // A long runtime error has to appear whole in both places. It belongs to the runner and not to
  // this page's feature, and is still told on the feature's page.
  const std::string plan_failure =
      "Background automation worker shutdown failed: restore adaptive power plan: PowerEnumerate "
      "failed at index 0 with error code 120.";
  const Case cases[] = {
      {"a runtime error is told in the panel", Page::AdaptiveEngine,
       [&](World& w) { w.snapshot.runtime_error = plan_failure; }, FS::Error, plan_failure,
       plan_failure},
      {"the feature's own failure with its step", Page::AdaptiveEngine,
       [](World& w) { w.status.adaptive_engine.error = "Apply affinity for game.exe: denied"; },
       FS::Error, "Apply affinity for game.exe: denied", "Apply affinity for game.exe: denied"},
      {"an empty failure is no error", Page::AdaptiveEngine,
       [](World& w) { w.status.adaptive_engine.error = ""; }, FS::Waiting,
       "Enabled; waiting for eligible apps, matching conditions, or the next evaluation.",
       "None"},
      {"a blank runtime error is no error", Page::ProcessPriority,
       [](World& w) { w.snapshot.runtime_error = " "; }, FS::Waiting,
       "Enabled; waiting for eligible apps, matching conditions, or the next evaluation.",
       "None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    c.setup(w);
    const StatusPanelModel m = w.model(c.page);
    // Status, explanation and row are checked together, because an error text that is empty or
    // only spaces has to be ignored by all three; otherwise the panel would show an Error badge
    // with nothing to explain it.
    EXPECT_EQ(m.status, c.status);
    EXPECT_EQ(m.explanation, c.explanation);
    EXPECT_EQ(row_value(m, "Failed actions", "Last failed"), c.last_failed);
  }
}

// The gate's refusal of every process the feature wanted blocks it, in the gate's words.
TEST_F(StatusPanel, ARefusedProcessBlocksTheFeatureWithTheGatesReason) {
  const std::string reason = "Critical or unverifiable processes cannot be modified.";
  struct Case {
    const char* name;
    Page page;
    // The GPU case sets the refusal inside `defaults`, where that feature keeps its process
    // counts; the other three features hold it directly in their status.
    std::function<void(World&)> setup;
  };
  const Case cases[] = {
      {"process priority", Page::ProcessPriority,
       [&](World& w) { w.status.process_priority.refusal = reason; }},
      {"I/O priority", Page::IoPriority,
       [&](World& w) { w.status.io_priority.refusal = reason; }},
      {"GPU priority", Page::GpuPriority,
       [&](World& w) { w.status.gpu_priority.defaults.refusal = reason; }},
      {"CPU limiter", Page::CpuLimiter, [&](World& w) { w.status.cpu_limiter.refusal = reason; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    c.setup(w);
    const StatusPanelModel m = w.model(c.page);
    EXPECT_EQ(m.status, FS::Blocked);
    EXPECT_EQ(m.explanation, reason);
  }
  // Work done elsewhere still runs the feature.
  World w;
  w.status.process_priority.refusal = reason;
  // One adjusted process outweighs the refusal, the same precedence that GPU priority gives to
  // adjusted over denied processes.
  w.status.process_priority.adjusted_processes = 1;
  EXPECT_EQ(w.decide(Page::ProcessPriority), FS::Running);
}

// The offset can carry the time across midnight either way. One second past midnight at -60
// minutes is -3599 s, which wraps to 82801 s, or 23:00:01; 23:00 at +90 minutes is 24:30, shown as
// 00:30:00. The milliseconds are unsigned, so a plain subtraction could not hold the first result.
TEST_F(StatusPanel, LogTimesAreLocalAndWrapAroundMidnight) {
  quellmark::testing::FakeLocalTime zone;
  struct Case {
    std::uint64_t ms;
    int offset_minutes;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "00:00:00"},
      {23 * 3600 * 1000ull + 59 * 60000 + 59999, 0, "23:59:59"},
      {1000, -60, "23:00:01"},
      {23 * 3600 * 1000ull, 90, "00:30:00"},
  };
  for (const Case& c : cases) {
    zone.offset = std::chrono::minutes(c.offset_minutes);
    EXPECT_EQ(format_log_time(c.ms, zone), c.text) << c.ms << " " << c.offset_minutes;
  }
}

// The plan's name is found by GUID without regard to case, and "(active)" comes from the flag in
// the list, not from the match itself. A GUID that is not listed is shown as it stands. With no
// active GUID the text is "Unknown", even if the list flags a plan as active.
TEST_F(StatusPanel, PowerPlanPagesNameTheActivePlan) {
  struct Case {
    const char* name;
    std::optional<std::string> active;
    std::vector<PowerPlanInfo> plans;
    const char* text;
  };
  const Case cases[] = {
      {"listed and active", "{BALANCED}", {{"{saver}", "Saver", false}, {"{balanced}", "Balanced", true}},
       "Balanced (active)"},
      {"listed, not flagged active", "{BALANCED}", {{"{Balanced}", "Balanced", false}}, "Balanced"},
      {"not in the list", "{BALANCED}", {{"{saver}", "Saver", true}}, "{BALANCED}"},
      {"no active plan", std::nullopt, {{"{balanced}", "Balanced", true}}, "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.plan.active_plan_guid = c.active;
    w.plans = c.plans;
    const StatusPanelModel m = w.model(Page::ByForeground);
    const StatusSection* plan = section(m, "Current power plan");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->text, c.text);
    // The plan pages act on no processes, so they have no activity section at all, not one full of
    // dashes.
    EXPECT_EQ(section(m, "Process activity"), nullptr);
  }
}

// The zone badge follows the state unless the status word has a text of its own, as "zone_grace"
// does. The limiting section follows the applied count: 1 reads "Applied" and 0 reads "Waiting",
// except that in state 3, with zones applied, even a count of 1 waits for zoning.
TEST_F(StatusPanel, TheEngineShowsZonesLimitingAndTheBottleneck) {
  struct Case {
    const char* name;
    std::uint8_t state;
    std::string_view reason;
    std::uint64_t limited;
    bool limit_on;
    const char* zone_badge;
    const char* zone_tone;
    // Empty when limiting is switched off: the section is then absent, not merely blank.
    std::optional<const char*> limit_text;
  };
  const Case cases[] = {
      {"inactive zones, limiting off", 0, "", 0, false, "Inactive", "common.inactive", std::nullopt},
      {"applying", 2, "", 1, true, "Applying", "common.waiting", "Applied"},
      {"applied, limiting waits", 3, "", 1, true, "Applied", "common.applied",
       "Waiting while zoning is active"},
      {"degraded", 5, "", 0, true, "Degraded", "common.error", "Waiting"},
      {"a status word names the badge", 1, "zone_grace", 0, true,
       "Waiting for foreground startup grace to end.", "common.waiting", "Waiting"},
      {"unavailable", 6, "", 0, false, "Unavailable", "common.unknown", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.settings.adaptive_engine_process.limit_background_processors_enabled = c.limit_on;
    // A reference into the world, so these writes have to come before the model is built from a
    // copy of it.
    AdaptiveEngineStatus& e = w.status.adaptive_engine;
    e.state = c.state;
    e.reason = c.reason;
    e.applied_count = c.limited;
    e.foreground_cpu_count = 6;
    e.background_cpu_count = 2;
    e.foreground_process_count = 3;
    e.background_process_count = 14;
    const StatusPanelModel m = w.model(Page::AdaptiveEngine);
    EXPECT_FALSE(m.titled);
    const StatusSection* zones = section(m, "Dynamic Resource Zones (Experimental)");
    ASSERT_NE(zones, nullptr);
    ASSERT_TRUE(zones->badge);
    EXPECT_EQ(zones->badge->text, c.zone_badge);
    EXPECT_EQ(zones->badge->tone, c.zone_tone);
    EXPECT_EQ(row_value(m, zones->title, "Foreground logical CPUs"), "6");
    EXPECT_EQ(row_value(m, zones->title, "Background logical CPUs"), "2");
    EXPECT_EQ(row_value(m, zones->title, "Foreground processes"), "3");
    EXPECT_EQ(row_value(m, zones->title, "Background processes"), "14");
    const StatusSection* limit = section(m, "Limit background processors");
    // Checks presence both ways, so a section that appears while limiting is off fails as well.
    // After it, a non-null `limit` implies that the case has a text to compare.
    ASSERT_EQ(limit != nullptr, c.limit_text.has_value());
    if (limit) {
      EXPECT_EQ(limit->text, *c.limit_text);
    }
  }
}

// Loads are whole tenths: 523 is "52.3%" and 5 is "0.5%", with the leading zero. A measured 0 is
// "0.0%", while a missing reading is a dash.
TEST_F(StatusPanel, LoadsShowInTenthsOfAPercent) {
  struct Case {
    std::optional<std::uint16_t> tenths;
    const char* text;
    BottleneckClass bottleneck;
    const char* label;
  };
  const Case cases[] = {
      {5, "0.5%", BottleneckClass::Unknown, "Collecting data"},
      {1000, "100.0%", BottleneckClass::Headroom, "Headroom"},
      {523, "52.3%", BottleneckClass::CpuBound, "CPU Bound"},
      {0, "0.0%", BottleneckClass::GpuBound, "GPU Bound"},
      {std::nullopt, kDash, BottleneckClass::Mixed, "Mixed CPU/GPU"},
  };
  for (const Case& c : cases) {
    World w;
    w.status.adaptive_load.total_cpu = c.tenths;
    // Constant in every case, so the two CPU rows cannot be swapped unnoticed; the GPU engine load
    // is left unset and has to show a dash.
    w.status.adaptive_load.busiest_cpu = 999;
    w.status.adaptive_load.bottleneck = c.bottleneck;
    const StatusPanelModel m = w.model(Page::AdaptiveEngine);
    EXPECT_EQ(row_value(m, "System Bottleneck", "Total CPU"), c.text);
    EXPECT_EQ(row_value(m, "System Bottleneck", "Busiest CPU"), "99.9%");
    EXPECT_EQ(row_value(m, "System Bottleneck", "Busiest GPU engine"), kDash);
    EXPECT_EQ(row_value(m, "System Bottleneck", "Status"), c.label);
  }
}

// All three conditions are needed: the Background Efficiency page, at least one denied process,
// and a panel process that is not elevated.
TEST_F(StatusPanel, RelaunchIsOfferedOnlyForDeniedEfficiencyWithoutAdminRights) {
  struct Case {
    Page page;
    bool elevated;
    std::uint64_t denied;
    bool offered;
  };
  const Case cases[] = {
      {Page::BackgroundEfficiency, false, 1, true},
      {Page::BackgroundEfficiency, true, 1, false},
      {Page::BackgroundEfficiency, false, 0, false},
      {Page::GpuPriority, false, 1, false},
  };
  for (const Case& c : cases) {
    World w;
    w.self.elevated = c.elevated;
    w.status.background_efficiency.access_denied_processes = c.denied;
    // Both features get the denied count, so the GPU case fails to offer a relaunch because of its
    // page and not for want of denials.
    w.status.gpu_priority.denied_processes = c.denied;
    EXPECT_EQ(w.model(c.page).relaunch, c.offered)
        << page_label_key(c.page) << " " << c.elevated << " " << c.denied;
  }
}

TEST_F(StatusPanel, OnlyTheNineteenFeaturePagesHaveAPanel) {
  int panels = 0;
  for (Page page : all_pages()) {
    World w;
    // Both the query and the built element are compared with this for every page, so a page cannot
    // claim a panel and then produce none.
    const bool expected = is_feature_page(page);
    EXPECT_EQ(has_status_panel(page), expected) << page_label_key(page);
    auto element = sidebar_status_panel(page, w.settings, w.published(), w.plans, w.system(), {});
    EXPECT_EQ(element.has_value(), expected) << page_label_key(page);
    panels += expected;
  }
  // The checks in the loop only compare functions with each other and would still hold if they all
  // lost a page; the fixed total catches that.
  EXPECT_EQ(panels, 19);
}

TEST_F(StatusPanel, ThePanelDrawsItsTitleBadgeAndSections) {
  struct Case {
    Page page;
    bool title;
  };
  // Nothing is adjusted or decided in a fresh world, so each of these pages is Waiting and the
  // same badge and help text can be looked for in all of them.
  for (const Case& c : {Case{Page::ProcessPriority, true}, Case{Page::CpuSetsSoft, false},
                        Case{Page::ProcessorAffinityHard, false}, Case{Page::AdaptiveEngine, false},
                        Case{Page::ByTime, true}}) {
    SCOPED_TRACE(page_label_key(c.page));
    World w;
    auto element = sidebar_status_panel(c.page, w.settings, w.published(), w.plans, w.system(), {});
    ASSERT_TRUE(element);
    Mounted m(std::move(*element), {320, 2000}, text);
    m.draw(renderer);
    std::string drawn, first_text;
    // Joins the calls in the order they were drawn, so positions in `drawn` compare drawing order,
    // not coordinates. The first text call is kept apart, as it tells whether a title or the badge
    // heads the panel.
    for (const std::string& call : renderer.calls) {
      drawn += call + "\n";
      if (first_text.empty() && call.rfind("text ", 0) == 0) first_text = call;
    }
    // The title heads the panel; the untitled ones start with their badge.
    EXPECT_EQ(first_text.rfind(c.title ? "text 'Status' 0,0" : "text 'Waiting'", 0), 0u) << first_text;
    // The badge, then the explanation below it.
    const auto badge = drawn.find("'Waiting'");
    const auto help = drawn.find("'Enabled; waiting");
    EXPECT_NE(badge, std::string::npos);
    EXPECT_LT(badge, help);
    EXPECT_NE(drawn.find("'Successful actions'"), std::string::npos);
    EXPECT_LT(drawn.find("'Successful actions'"), drawn.find("'Failed actions'"));
  }
}

// Follows a click from the drawn label to the message, under the conditions that make the panel
// offer a relaunch.
TEST_F(StatusPanel, TheRelaunchButtonSendsItsMessage) {
  World w;
  w.self.elevated = false;
  w.status.background_efficiency.access_denied_processes = 2;
  auto element = sidebar_status_panel(Page::BackgroundEfficiency, w.settings, w.published(),
                                      w.plans, w.system(), send(42));
  ASSERT_TRUE(element);
  Mounted m(std::move(*element), {320, 2000}, text);
  // The label's position is known only from the recorded calls, so the panel has to be drawn
  // before the search below.
  m.draw(renderer);
  // Find the button's label and press there.
  std::optional<toolkit::Point> at;
  for (const std::string& call : renderer.calls) {
    if (call.find("'Relaunch'") == std::string::npos) continue;
    float x = 0, y = 0;
    // The coordinates follow the closing quote and a space, as in "text 'Status' 0,0". Searching
    // from the end finds that quote, and the + 2 steps over both characters to the first number.
    ASSERT_EQ(std::sscanf(call.c_str() + call.rfind("' ") + 2, "%f,%f", &x, &y), 2) << call;
    // A few units in from the label's corner, so that the pointer lies inside the button and not
    // on its edge.
    at = toolkit::Point{x + 4, y + 4};
  }
  ASSERT_TRUE(at);
  m.send(ButtonPressed{MouseButton::Left}, Cursor::available(*at), clock.now());
  m.send(ButtonReleased{MouseButton::Left}, Cursor::available(*at), clock.now());
  // One press and release has to yield exactly one message. The check also stops the test before
  // the line below would index an empty list.
  ASSERT_EQ(m.messages.size(), 1u);
  EXPECT_EQ(*m.messages[0].get<int>(), 42);
}

}  // namespace
}  // namespace quellmark::ui
