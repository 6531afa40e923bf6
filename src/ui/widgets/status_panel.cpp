/*
 * Turns the runtime's latest snapshot and the settings in force into the status shown beside a
 * feature page, first as text and then as widgets. status_panel_model looks the page up in
 * kPanels, lets decide choose one status, takes counts and errors from readings and fills a list
 * of sections, which sidebar_status_panel lays out. The order of the sections matters, because the
 * relaunch button is placed by index. A status_generation of 0 means nothing has been published
 * yet: counts become dashes, and fallback objects stand in for an absent status.
 */
#include "ui/widgets/status_panel.h"

#include <array>
#include <cstdio>

#include "core/text.h"
#include "features/gate_refusals.h"
#include "runtime/runner.h"
#include "toolkit/controls.h"
#include "toolkit/unicode.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;

namespace {

constexpr std::string_view kDash = "\xE2\x80\x94";

// badge and help are translated before they are shown. tone is handed to the theme as a key and
// must stay untranslated.
struct StatusKeys {
  std::string_view badge;
  std::string_view help;
  std::string_view tone;
};

// Indexed by the numeric value of FeatureStatus without a bounds check, so the rows must follow
// the enum's order and a new status needs its row at the same position. status_at relies on this
// order too: its index 0 lands on row 2, running, and 4 on row 6, error.
constexpr std::array<StatusKeys, 7> kStatusKeys = {{
    {"common.inactive", "sidebar_status.inactive_help", "common.inactive"},
    {"common.unknown", "sidebar_status.unknown_help", "common.unknown"},
    {"common.running", "sidebar_status.running_help", "common.applied"},
    {"common.waiting", "sidebar_status.waiting_help", "common.waiting"},
    {"sidebar_status.paused", "sidebar_status.paused_help", "common.waiting"},
    {"sidebar_status.blocked", "sidebar_status.blocked_help", "common.error"},
    {"common.error", "sidebar_status.error_help", "common.error"},
}};

// Index 0 to 4 as the power-plan rule computes it.
FeatureStatus status_at(int index) { return static_cast<FeatureStatus>(index + 2); }

// Decides which branch decide takes and whether the first section names the current plan or lists
// process counts.
enum class Kind : std::uint8_t { PowerPlan, Process };

// What the runtime reports for one feature; absent counts are not provided for it.
struct Readings {
  // protected_or_denied is filled for BackgroundEfficiency and GpuPriority alone. The test for
  // Running in process_page_status needs adjusted and skipped both present.
  std::optional<std::uint64_t> scanned, adjusted, protected_or_denied, skipped;
  // Points into the RuntimeStatus given to readings, so a Readings must not outlive it. There are
  // two ways to have no error: a null pointer when the page reports none, and an empty optional
  // when nothing has failed.
  const std::optional<std::string>* error = nullptr;
  // The gate's most frequent refusal of a process the feature wanted.
  const std::optional<std::string>* refusal = nullptr;
};

// One row per page with a status panel. A page without a row has no panel and counts as Inactive.
struct PanelFacts {
  Page page;
  Kind kind;
  ActionLogFeature log_feature;
  // A plain function pointer, so the table can stay constexpr; the lambdas put here must not
  // capture.
  bool (*enabled)(const Settings&);
  // The decision sources that are the page's own (power-plan pages); 0 for none.
  std::uint8_t sources[2];
  // Whether sidebar_status_panel puts its own status heading above the content.
  bool titled;
};

// Builds the test for a settings section whose name is the feature's. The section name is pasted
// in as a member, so a misspelt one fails to compile.
#define QM_ENABLED(section) [](const Settings& s) { return s.section.enabled; }

// A new process page needs a row here and a case in readings; without the case its counts stay
// dashes and its error goes unseen. The empty braces set both sources to 0, which is harmless for
// process pages because decide looks at sources for power-plan pages alone.
constexpr PanelFacts kPanels[] = {
    {Page::ByActivity, Kind::PowerPlan, ActionLogFeature::by_activity, QM_ENABLED(by_activity), {6, 7}, true},
    {Page::ByCpuLoad, Kind::PowerPlan, ActionLogFeature::by_cpu_load, QM_ENABLED(by_cpu_load), {5, 0}, true},
    {Page::ProcessPriority, Kind::Process, ActionLogFeature::process_priority, QM_ENABLED(process_priority), {}, true},
    {Page::ThreadPriority, Kind::Process, ActionLogFeature::thread_priority, QM_ENABLED(thread_priority), {}, true},
    {Page::DynamicPriorityBoost, Kind::Process, ActionLogFeature::dynamic_priority_boost, QM_ENABLED(dynamic_priority_boost), {}, true},
    {Page::CpuLimiter, Kind::Process, ActionLogFeature::cpu_limiter, QM_ENABLED(cpu_limiter), {}, true},
    {Page::CpuSetsSoft, Kind::Process, ActionLogFeature::cpu_sets_soft, QM_ENABLED(cpu_sets_soft), {}, false},
    {Page::AdaptiveEngine, Kind::Process, ActionLogFeature::adaptive_engine, QM_ENABLED(adaptive_engine), {}, false},
    {Page::BackgroundEfficiency, Kind::Process, ActionLogFeature::background_efficiency, QM_ENABLED(background_efficiency), {}, true},
    {Page::AppSuspension, Kind::Process, ActionLogFeature::app_suspension, QM_ENABLED(app_suspension), {}, true},
    {Page::ByRunningApp, Kind::PowerPlan, ActionLogFeature::by_running_app, QM_ENABLED(by_running_app), {3, 0}, true},
    {Page::IoPriority, Kind::Process, ActionLogFeature::io_priority, QM_ENABLED(io_priority), {}, true},
    {Page::GpuPriority, Kind::Process, ActionLogFeature::gpu_priority, QM_ENABLED(gpu_priority), {}, true},
    {Page::MemoryPriority, Kind::Process, ActionLogFeature::memory_priority, QM_ENABLED(memory_priority), {}, true},
    {Page::MemoryTrim, Kind::Process, ActionLogFeature::memory_trim, QM_ENABLED(memory_trim), {}, true},
    {Page::ProcessorAffinityHard, Kind::Process, ActionLogFeature::processor_affinity_hard, QM_ENABLED(processor_affinity_hard), {}, false},
    {Page::ByForeground, Kind::PowerPlan, ActionLogFeature::by_foreground, QM_ENABLED(by_foreground), {2, 0}, true},
    {Page::ByTime, Kind::PowerPlan, ActionLogFeature::by_time, QM_ENABLED(by_time), {4, 0}, true},
    {Page::TimerResolution, Kind::Process, ActionLogFeature::timer_resolution, QM_ENABLED(timer_resolution), {}, true},
};

#undef QM_ENABLED

// Null is the sign for a page without a panel, and the callers test for it before they use the
// row.
const PanelFacts* panel_facts(Page page) {
  for (const PanelFacts& facts : kPanels)
    if (facts.page == page) return &facts;
  return nullptr;
}

// Brings the differently named fields of the status blocks into one shape, so that the status
// rules and the count rows need no knowledge of a page's own block. The helper lambdas take their
// blocks by reference, because the result keeps addresses of members; a by-value parameter would
// leave those pointers dangling.
Readings readings(Page page, const RuntimeStatus& s) {
  auto priority = [](const PriorityDefaultsStatus& p) {
    return Readings{p.scanned_processes, p.adjusted_processes, std::nullopt, p.skipped_processes,
                    &p.first_failure, &p.refusal};
  };
  auto allocation = [](const CpuAllocationStatus& a) {
    return Readings{a.scanned_processes, a.applied_processes, std::nullopt, a.skipped_processes,
                    &a.first_failure, &a.refusal};
  };
  // The counts stay absent, so the panel shows dashes for them and the page cannot become Running
  // through its adjusted count.
  auto error_only = [](const std::optional<std::string>& error,
                       const std::optional<std::string>& refusal) {
    Readings r;
    r.error = &error;
    r.refusal = &refusal;
    return r;
  };
  auto three = [](const auto& block) {
    return Readings{block.scanned, block.adjusted, std::nullopt, block.skipped, &block.error,
                    &block.refusal};
  };
  switch (page) {
    case Page::ProcessPriority:
      return priority(s.process_priority);
    case Page::ThreadPriority:
      return priority(s.thread_priority);
    case Page::DynamicPriorityBoost:
      return priority(s.dynamic_priority_boost);
    case Page::IoPriority:
      return priority(s.io_priority);
    case Page::CpuLimiter: {
      const auto& l = s.cpu_limiter;
      return {l.scanned_processes, l.limited_processes, std::nullopt, l.skipped_processes,
              &l.last_error, &l.refusal};
    }
    case Page::CpuSetsSoft:
      return allocation(s.cpu_sets_soft);
    case Page::ProcessorAffinityHard:
      return allocation(s.processor_affinity_hard);
    case Page::AdaptiveEngine:
      return three(s.adaptive_engine);
    case Page::MemoryTrim: {
      const auto& m = s.memory_trim;
      return {m.scanned_processes, m.trimmed_processes, std::nullopt, m.skipped_processes,
              &m.first_failure, &m.refusal};
    }
    case Page::BackgroundEfficiency: {
      const auto& b = s.background_efficiency;
      return {b.scanned_processes, b.applied_processes, b.access_denied_processes,
              b.skipped_processes, &b.first_failure, &b.refusal};
    }
    case Page::GpuPriority: {
      const auto& g = s.gpu_priority;
      return {g.defaults.scanned_processes, g.defaults.adjusted_processes, g.denied_processes,
              g.defaults.skipped_processes, &g.defaults.first_failure, &g.defaults.refusal};
    }
    // No scanned count exists here, so that row shows a dash; the suspended count takes the place
    // of adjusted.
    case Page::AppSuspension:
      return {std::nullopt, s.app_suspension.suspended_count, std::nullopt,
              s.app_suspension.skipped_count, &s.app_suspension.last_error,
              &s.app_suspension.refusal};
    case Page::MemoryPriority:
      return {std::nullopt, s.memory_priority.adjusted_processes, std::nullopt,
              s.memory_priority.skipped_processes, &s.memory_priority.first_failure,
              &s.memory_priority.refusal};
    case Page::TimerResolution:
      return error_only(s.timer_resolution.error, s.timer_resolution.refusal);
    // Power-plan pages and pages without a panel share the empty result, whose null pointers
    // text_of accepts.
    case Page::Home:
    case Page::PowerPlanControl:
    case Page::QuellmarkFeatures:
    case Page::CpuControl:
    case Page::PriorityControl:
    case Page::Settings:
    case Page::Advanced:
    case Page::ByActivity:
    case Page::ByCpuLoad:
    case Page::AdvancedPowerPlanTuning:
    case Page::ProcessList:
    case Page::ByRunningApp:
    case Page::ByForeground:
    case Page::ByTime:
    case Page::ActionLog:
    case Page::QuellmarkBehaviour:
    case Page::LanguageAndAppearance:
    case Page::ExperimentalFeatures:
    case Page::Win32PrioritySeparation:
    case Page::About:
      break;
  }
  // The power-plan pages report no error of their own.
  return {};
}

// Returns a reference either into the snapshot or to a default built on first use, so callers need
// no null check but must keep the snapshot alive while they hold the result.
const RuntimeStatus& status_of(const RuntimeSnapshot& snapshot) {
  static const RuntimeStatus initial = initial_runtime_status();
  return snapshot.status ? *snapshot.status : initial;
}

const PowerPlanStatus& plan_status_of(const RuntimeSnapshot& snapshot) {
  static const PowerPlanStatus initial;
  return snapshot.power_plan_status ? *snapshot.power_plan_status : initial;
}

// 1 while the adaptive engine holds the plan, which pauses the rule-based control; 2 before
// any decision.
std::uint8_t control_state(const PowerPlanStatus& plan) {
  return static_cast<std::uint8_t>(plan.target_kind);
}

// A missing GUID on either side counts as a difference, so a plan is taken as in place only when
// both are known. The comparison ignores case because the same GUID may be written with upper or
// lower case hex digits.
bool plans_differ(const PowerPlanStatus& plan) {
  return !plan.active_plan_guid || !plan.target_plan_guid ||
         !ascii_iequals(*plan.active_plan_guid, *plan.target_plan_guid);
}

// Reached once decide has ruled out errors and the special states. Work done comes before
// refusals: 3 processes adjusted and 2 denied is Running, while 0 adjusted and 2 denied is
// Blocked. With neither work nor a refusal the page is Waiting.
FeatureStatus process_page_status(Page page, const RuntimeStatus& status,
                                  const PowerPlanStatus& plan) {
  const Readings r = readings(page, status);
  // skipped is tested for presence, not for its value: a page that does not report both counts has
  // to show Running by another sign.
  if (r.adjusted && r.skipped && *r.adjusted > 0) return FeatureStatus::Running;
  // The engine can be at work without having adjusted a process: holding the power plan, with that
  // plan already active, is enough.
  if (page == Page::AdaptiveEngine && control_state(plan) == 1 && !plans_differ(plan))
    return FeatureStatus::Running;
  // This page has no counts, so a current request other than zero is what shows it at work.
  if (page == Page::TimerResolution && status.timer_resolution.current_request.value_or(0) != 0)
    return FeatureStatus::Running;
  if (r.protected_or_denied && *r.protected_or_denied > 0) return FeatureStatus::Blocked;
  if (r.refusal && r.refusal->has_value()) return FeatureStatus::Blocked;
  return FeatureStatus::Waiting;
}

// Null for a missing pointer, an empty optional and text made of white space alone, so callers can
// treat a blank message as no message. Otherwise the result points into the optional and lasts as
// long as it does.
const std::string* text_of(const std::optional<std::string>* text) {
  if (!text || !text->has_value() || trim_unicode_white_space(**text).empty()) return nullptr;
  return &**text;
}

// What an error state shows: the feature's own failure, else the runtime's. An error without
// words is no error, since the panel could not say what failed.
const std::string* error_details(const RuntimeSnapshot& snapshot, const Readings& r) {
  // Before the first published status the feature's own field is not consulted, and the runtime's
  // error is the one that can be shown.
  if (snapshot.status_generation != 0) {
    if (const std::string* own = text_of(r.error)) return own;
  }
  return text_of(&snapshot.runtime_error);
}

// The first matching rule wins, so the order of the checks is the priority of the states. Being
// switched off comes first: a disabled feature reads Inactive even while an earlier error or count
// is still in the snapshot. The general switch turns off the pages of both kinds.
FeatureStatus decide(const PanelFacts& facts, const Settings& profile,
                     const RuntimeSnapshot& snapshot) {
  if (!profile.general.enabled || !facts.enabled(profile)) return FeatureStatus::Inactive;
  const RuntimeStatus& status = status_of(snapshot);
  const Readings r = readings(facts.page, status);
  // Comes ahead of the generation check, so a runtime that failed before publishing shows Error
  // and not Unknown.
  if (text_of(&snapshot.runtime_error)) return FeatureStatus::Error;
  if (snapshot.status_generation == 0) return FeatureStatus::Unknown;
  if (text_of(r.error)) return FeatureStatus::Error;
  const PowerPlanStatus& plan = plan_status_of(snapshot);
  if (facts.kind == Kind::PowerPlan) {
    if (!plan.active_plan_guid) return FeatureStatus::Unknown;
    const std::uint8_t control = control_state(plan);
    if (control == 1) return FeatureStatus::Paused;
    // Zero fills the unused slot in sources, so it has to be excluded first. For ByCpuLoad with
    // {5, 0}, a plan whose source is 0 would otherwise match the filler and pass as the page's own
    // decision.
    const bool own = plan.source != 0 &&
                     (plan.source == facts.sources[0] || plan.source == facts.sources[1]);
    if (own) {
      // The page made the decision, but the target is not active yet or the switch failed.
      // status_at(1) is Waiting; status_at(4) is Error and applies even when the two plans happen
      // to match.
      if (plans_differ(plan) || plan.switch_failed) return status_at(plan.switch_failed ? 4 : 1);
      // With the target active, control 0 gives status_at(0), Running. Control 2 gives Waiting
      // although the GUIDs match, and so does an odd value such as 3; 1 has already returned
      // above.
      return status_at(control == 2 || control % 2 == 1 ? 1 : 0);
    }
    // Another source holds the plan: source 1 reads as Paused, a different one, or 0, as Waiting.
    return plan.source == 1 ? FeatureStatus::Paused : FeatureStatus::Waiting;
  }
  // States that belong to one page and outrank its counts. A background efficiency page with 5
  // adjusted processes is still Blocked when throttling is unavailable, because this switch runs
  // before process_page_status.
  switch (facts.page) {
    case Page::BackgroundEfficiency:
      // The pass raises it when Efficiency Mode turned out unavailable.
      if (status.background_efficiency.throttling_unavailable) return FeatureStatus::Blocked;
      break;
    case Page::AppSuspension:
      // Job freeze unsupported; a pause gate left the state undetermined.
      if (status.app_suspension.unsupported) return FeatureStatus::Blocked;
      // Tested after unsupported, so Blocked wins when both flags are set.
      if (status.app_suspension.paused) return FeatureStatus::Unknown;
      break;
    // Paused here even if the last pass trimmed something, since the count is not looked at until
    // later.
    case Page::MemoryTrim:
      if (status.memory_trim.kind == MemoryTrimStatusKind::ForegroundUnknown) return FeatureStatus::Paused;
      break;
    case Page::Home:
    case Page::PowerPlanControl:
    case Page::QuellmarkFeatures:
    case Page::CpuControl:
    case Page::PriorityControl:
    case Page::Settings:
    case Page::Advanced:
    case Page::ByActivity:
    case Page::ByCpuLoad:
    case Page::AdvancedPowerPlanTuning:
    case Page::ProcessPriority:
    case Page::ThreadPriority:
    case Page::DynamicPriorityBoost:
    case Page::CpuLimiter:
    case Page::CpuSetsSoft:
    case Page::ProcessList:
    case Page::AdaptiveEngine:
    case Page::ByRunningApp:
    case Page::IoPriority:
    case Page::GpuPriority:
    case Page::MemoryPriority:
    case Page::ProcessorAffinityHard:
    case Page::ByForeground:
    case Page::ByTime:
    case Page::ActionLog:
    case Page::QuellmarkBehaviour:
    case Page::LanguageAndAppearance:
    case Page::ExperimentalFeatures:
    case Page::TimerResolution:
    case Page::Win32PrioritySeparation:
    case Page::About:
      break;
  }
  return process_page_status(facts.page, status, plan);
}

std::string tr(std::string_view key) { return translate_or_key(key); }

// A dash stands both for a count the feature does not provide and for one not published yet. A 0
// on screen is therefore a real, reported zero.
std::string count_text(std::optional<std::uint64_t> count, bool published) {
  if (!count || !published) return std::string(kDash);
  return std::to_string(*count);
}

// The value is in tenths of a percent: 437 becomes 43.7% and 5 becomes 0.5%.
std::string load_text(std::optional<std::uint16_t> tenths) {
  if (!tenths) return std::string(kDash);
  return std::to_string(*tenths / 10) + "." + std::to_string(*tenths % 10) + "%";
}

// The process name goes through text_or_none_label, so an entry without one still reads as a
// complete line.
std::string entry_line(const ActionLogEntry& entry, const platform::LocalTime& local_time) {
  return "[" + format_log_time(entry.timestamp_ms, local_time) + "] " +
         text_or_none_label(entry.process_name) + " - " + entry.reason;
}

// Falls back step by step: no active GUID gives the unknown label, a GUID found in plans gives its
// name, and one that is not listed is shown as it is. The suffix follows the list's own flag, not
// the match.
std::string current_plan_text(const PowerPlanStatus& plan, std::span<const PowerPlanInfo> plans) {
  if (!plan.active_plan_guid) return tr("common.unknown");
  for (const PowerPlanInfo& info : plans) {
    if (ascii_iequals(info.guid, *plan.active_plan_guid))
      return info.active ? info.name + " (active)" : info.name;
  }
  return *plan.active_plan_guid;
}

struct ZoneState {
  std::string_view label;
  std::string_view tone;
};
// Ordered by engine.state. The lookup in add_engine_sections is capped at the last row, so a state
// of 9 reads row 6, unavailable, instead of running past the end.
constexpr std::array<ZoneState, 7> kZoneStates = {{
    {"common.inactive", "common.inactive"},
    {"common.waiting", "common.waiting"},
    {"adaptive_engine_process.zone_applying", "common.waiting"},
    {"common.applied", "common.applied"},
    {"adaptive_engine_process.zone_overridden", "common.waiting"},
    {"adaptive_engine_process.zone_degraded", "common.error"},
    {"common.unavailable", "common.unknown"},
}};

// Ordered by the numeric value of load.bottleneck, which add_engine_sections casts to an index.
constexpr std::array<std::string_view, 5> kBottlenecks = {
    "adaptive_engine.bottleneck_unknown", "adaptive_engine.bottleneck_headroom",
    "adaptive_engine.bottleneck_cpu_bound", "adaptive_engine.bottleneck_gpu_bound",
    "adaptive_engine.bottleneck_mixed"};

// Appends to the end of the model. It has to run after the shared sections are in, because a
// section put before them would move the failed actions away from the index that the relaunch
// button depends on.
void add_engine_sections(StatusPanelModel& model, const Settings& profile,
                         const RuntimeStatus& status) {
  const AdaptiveEngineStatus& engine = status.adaptive_engine;
  const ZoneState& zone = kZoneStates[std::min<std::size_t>(engine.state, kZoneStates.size() - 1)];
  // The badge is created empty here so that the assignments through zones.badge have an object to
  // write to.
  StatusSection zones{tr("adaptive_engine_process.dynamic_resource_zones"), StatusBadge{}, {}, {}};
  // A reason replaces the zone's label, being the last part of a translation key, but the tone
  // still comes from the zone state.
  zones.badge->text = engine.reason.empty()
                          ? tr(zone.label)
                          : tr("adaptive_engine_process." + std::string(engine.reason));
  zones.badge->tone = zone.tone;
  zones.rows = {
      {tr("adaptive_engine_process.zone_foreground_cpus"), std::to_string(engine.foreground_cpu_count)},
      {tr("adaptive_engine_process.zone_background_cpus"), std::to_string(engine.background_cpu_count)},
      {tr("adaptive_engine_process.zone_foreground_targets"), std::to_string(engine.foreground_process_count)},
      {tr("adaptive_engine_process.zone_background_targets"), std::to_string(engine.background_process_count)},
  };
  model.sections.push_back(std::move(zones));

  // Depends on the settings in force, not on the runtime, so the section appears as soon as the
  // limit is switched on.
  if (profile.adaptive_engine_process.limit_background_processors_enabled) {
    StatusSection limit{tr("adaptive_engine_process.limit_background_processors"), {}, {}, {}};
    limit.text = tr(engine.state == 3           ? "adaptive_engine_process.limit_waiting_zones"
                    : engine.applied_count > 0 ? "common.applied"
                                               : "common.waiting");
    model.sections.push_back(std::move(limit));
  }

  const AdaptiveLoadStatus& load = status.adaptive_load;
  const auto bottleneck = std::min<std::size_t>(static_cast<std::size_t>(load.bottleneck),
                                                kBottlenecks.size() - 1);
  model.sections.push_back({tr("adaptive_engine.bottleneck_classifier"),
                            {},
                            {{tr("common.status"), tr(kBottlenecks[bottleneck])},
                             {tr("adaptive_engine.total_cpu"), load_text(load.total_cpu)},
                             {tr("adaptive_engine.busiest_cpu"), load_text(load.busiest_cpu)},
                             {tr("adaptive_engine.busiest_gpu"), load_text(load.busiest_gpu_engine)}},
                            {}});
}

// --- Drawing

Element text_of(std::string content, float size) { return Text(std::move(content)).size(size); }

Element badge_view(const StatusBadge& badge) {
  return Container(text_of(badge.text, 13))
      .padding(Padding::symmetric(4, 8))
      .themed([tone = badge.tone](const Theme& theme) { return status_pill_style(theme, tone); });
}

// Used for the gap in the row and in the fit test of row_view; the two must agree, or a pair
// judged to fit could still wrap.
constexpr float kStatusRowSpacing = 8;

Element row_view(const StatusRow& row) {
  // Log lines are long sentences, so the value takes the remaining width and wraps there, without
  // the fitting below.
  if (row.action_entry) {
    return Row(elements(text_of(row.label, 12), Text(row.value).size(12).width(Length::fill())))
        .spacing(4)
        .width(Length::fill());
  }
  // The value keeps its words whole at the row's end, the label wrapping beside it; a value
  // wider than half the row goes under its label instead, unless both fit on one line.
  return Responsive([label = row.label, value = row.value](Size offered,
                                                           TextMeasurer& measurer) -> Element {
           // Lays a throwaway element out without limits, which gives the width of the text when
           // nothing forces it to wrap.
           auto natural = [&measurer](Element probe) {
             Tree probed(probe);
             return probe.widget().layout(probed, measurer, Limits::none()).size().width;
           };
           const float width = natural(Text(value).size(13));
           const float both = natural(Text(label).size(12)) + kStatusRowSpacing + width;
           // With 200 offered, half a row is (200 - 8) / 2 = 96. A value 90 wide stays beside its
           // label however long the label is. A value of 120 stays beside a label of 60, since 60
           // + 8 + 120 = 188, but goes under one of 90, which would need 218.
           if (both <= offered.width || width <= (offered.width - kStatusRowSpacing) / 2) {
             return Row(elements(Text(label).size(12).width(Length::fill()), Text(value).size(13)))
                 .spacing(kStatusRowSpacing)
                 .width(Length::fill());
           }
           return Column(elements(Text(label).size(12).width(Length::fill()),
                                  Text(value).size(13).width(Length::fill()).align_x(TextAlign::End)))
               .spacing(2)
               .width(Length::fill());
         })
      .lengths({Length::fill(), Length::shrink()});
}

// A line in the panel, not a dialog: it never stands over what the user is doing.
Element notice_view(const std::string& notice) {
  return Container(Text(notice).size(12).width(Length::fill()))
      .padding(Padding::all(12))
      .width(Length::fill())
      .themed([](const Theme& theme) { return status_pill_style(theme, "common.waiting"); });
}

// Badge, rows and text are each optional and keep this order inside the framed box; the title
// stands above the box.
Element section_view(const StatusSection& section) {
  Column content;
  if (section.badge) content.add(badge_view(*section.badge));
  for (const StatusRow& row : section.rows) content.add(row_view(row));
  if (section.text) content.add(Text(*section.text).size(12).width(Length::fill()));
  return Column(elements(Text(section.title).family("Segoe UI").weight(600).size(13),
                         Container(std::move(content).spacing(6).width(Length::fill()))
                             .padding(Padding::all(12))
                             .width(Length::fill())
                             .themed(panel_style)))
      .spacing(8)
      .width(Length::fill());
}

}  // namespace

std::string_view feature_status_badge_key(FeatureStatus status) {
  return kStatusKeys[static_cast<std::size_t>(status)].badge;
}
std::string_view feature_status_help_key(FeatureStatus status) {
  return kStatusKeys[static_cast<std::size_t>(status)].help;
}
std::string_view feature_status_tone(FeatureStatus status) {
  return kStatusKeys[static_cast<std::size_t>(status)].tone;
}

std::optional<LogLocalTime> log_local_time(std::uint64_t timestamp_ms,
                                           const platform::LocalTimeZone& zone) {
  // Turning milliseconds into WallTime would overflow past the range of its own tick, so the limit
  // is taken from the type, rounded down to whole milliseconds, and kept after the first call.
  static const auto kLastInstant = static_cast<std::uint64_t>(
      std::chrono::floor<std::chrono::milliseconds>(WallTime::max().time_since_epoch()).count());
  // Must precede the signed cast and the WallTime below, which are valid because both limits have
  // been checked.
  if (timestamp_ms > kLastDatedLogTimestamp || timestamp_ms > kLastInstant) return std::nullopt;
  const auto ms = static_cast<std::int64_t>(timestamp_ms);
  const WallTime at{std::chrono::milliseconds(ms)};
  // The offset is asked for the entry's own instant, so a zone that changes its clock during the
  // year gives an old entry the hour that was valid then.
  const std::chrono::seconds offset = zone.utc_offset_at(at);
  const std::int64_t local_ms = ms + offset.count() * 1000;
  // The calendar's last day holds for UTC; a later local clock would pass it.
  constexpr std::int64_t kLastDay = static_cast<std::int64_t>(kLastDatedLogTimestamp / 86'400'000);
  // With an offset of one hour, 23:30 UTC on the last day becomes 00:30 on the day after. The
  // division yields whole days, one more than kLastDay, and the result is nullopt.
  if (local_ms / 86'400'000 > kLastDay) return std::nullopt;
  return LogLocalTime{civil_from_milliseconds(local_ms), offset};
}

std::string format_log_time(std::uint64_t timestamp_ms, const platform::LocalTimeZone& zone) {
  const std::optional<LogLocalTime> at = log_local_time(timestamp_ms, zone);
  // A placeholder of the same length as a clock time keeps log lines aligned when the instant has
  // no date.
  if (!at) return "--:--:--";
  // Two digits for each part make eight characters and the terminator; snprintf cuts off what
  // would not fit.
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", at->local.hour, at->local.minute,
                at->local.second);
  return text;
}

// White space is trimmed for the test alone; text that has content comes back with its spaces.
std::string text_or_none_label(std::string_view text) {
  if (toolkit::trim_white_space(text).empty()) return tr("common.none");
  return std::string(text);
}

bool has_status_panel(Page page) { return panel_facts(page) != nullptr; }

// A page without a panel is answered with Inactive, whatever the snapshot holds.
FeatureStatus decide_feature_status(Page page, const Settings& profile,
                                    const RuntimeSnapshot& snapshot) {
  const PanelFacts* facts = panel_facts(page);
  return facts ? decide(*facts, profile, snapshot) : FeatureStatus::Inactive;
}

std::optional<StatusPanelModel> status_panel_model(Page page, const Settings& saved,
                                                   const RuntimeSnapshot& snapshot,
                                                   std::span<const PowerPlanInfo> plans,
                                                   StatusPanelSystem system) {
  const PanelFacts* facts = panel_facts(page);
  if (facts == nullptr) return std::nullopt;
  // The power line takes part in choosing the settings, so what follows must read profile and not
  // saved.
  const Settings& profile = settings_in_force(saved, system.power.ac_line());
  const RuntimeStatus& status = status_of(snapshot);
  const bool published = snapshot.status_generation != 0;

  StatusPanelModel model;
  model.status = decide(*facts, profile, snapshot);
  model.badge = {tr(feature_status_badge_key(model.status)),
                 std::string(feature_status_tone(model.status))};
  model.explanation = tr(feature_status_help_key(model.status));
  model.titled = facts->titled;

  const Readings r = readings(page, status);
  // Blocked by the gate: its own words say why nothing changes.
  if (model.status == FeatureStatus::Blocked && r.refusal && r.refusal->has_value())
    model.explanation = tr(gate_refusal_key(**r.refusal));
  // Both branches add exactly one section. That keeps the failed actions third for either kind,
  // which sidebar_status_panel counts on.
  if (facts->kind == Kind::PowerPlan) {
    model.sections.push_back(
        {tr("common.current_power_plan"), {}, {}, current_plan_text(plan_status_of(snapshot), plans)});
  } else {
    if (snapshot.gate_calls_missing) model.notice = tr("app.gate_calls_missing");
    model.sections.push_back({tr("common.process_activity"),
                              {},
                              {{tr("common.scanned_processes"), count_text(r.scanned, published)},
                               {tr("common.adjusted_processes"), count_text(r.adjusted, published)},
                               {tr("common.protected_or_denied_processes"),
                                count_text(r.protected_or_denied, published)},
                               {tr("common.skipped_processes"), count_text(r.skipped, published)}},
                              {}});
  }

  // Stays null when the snapshot has no summaries or none for this feature. The counts then read 0
  // once a status has been published, and a dash before that.
  const FeatureActionSummary* summary = nullptr;
  if (snapshot.action_summaries) {
    auto it = snapshot.action_summaries->find(facts->log_feature);
    if (it != snapshot.action_summaries->end()) summary = &it->second;
  }
  auto summary_count = [&](std::uint64_t FeatureActionSummary::*count) {
    return count_text(summary ? summary->*count : 0, published);
  };
  std::string last_success = tr("common.none");
  if (summary && summary->last_success) last_success = entry_line(*summary->last_success, system.local_time);
  std::string last_failed = tr("common.none");
  // Can be null although the status is Error. A failed plan switch is such a case: power-plan
  // pages have no error text of their own, so the explanation stays the general help text.
  const std::string* details = error_details(snapshot, r);
  // The badge reports this error: the panel says what failed, not only that something did.
  if (model.status == FeatureStatus::Error && details) model.explanation = *details;
  // A logged failure is preferred, as it carries a time and a process; the bare error text is the
  // second choice, and the none label remains when there is neither.
  if (summary && summary->last_failure) {
    last_failed = entry_line(*summary->last_failure, system.local_time);
  } else if (details) {
    last_failed = *details;
  }
  model.sections.push_back({tr("common.successful_actions"),
                            {},
                            {{tr("common.success_count"), summary_count(&FeatureActionSummary::success_count)},
                             {tr("common.last_success"), std::move(last_success), true}},
                            {}});
  model.sections.push_back({tr("common.failed_actions"),
                            {},
                            {{tr("common.failed_count"), summary_count(&FeatureActionSummary::failure_count)},
                             {tr("common.last_failed"), std::move(last_failed), true}},
                            {}});

  // Offered where elevation could change the outcome: processes were denied and this process is
  // not elevated yet.
  if (page == Page::BackgroundEfficiency)
    model.relaunch =
        status.background_efficiency.access_denied_processes > 0 && !system.self.is_elevated();
  if (page == Page::AdaptiveEngine) add_engine_sections(model, profile, status);
  return model;
}

std::optional<Element> sidebar_status_panel(Page page, const Settings& saved,
                                            const RuntimeSnapshot& snapshot,
                                            std::span<const PowerPlanInfo> plans,
                                            StatusPanelSystem system, MessageFn on_relaunch) {
  std::optional<StatusPanelModel> model = status_panel_model(page, saved, snapshot, plans, system);
  if (!model) return std::nullopt;
  Column body;
  body.add(Container(Column(elements(badge_view(model->badge),
                                     Text(model->explanation)
                                         .size(12)
                                         .width(Length::fill())
                                         .themed([](const Theme& theme) {
                                           return std::optional<Color>(
                                               theme.extended.secondary.base.color);
                                         })))
                         .spacing(12)
                         .width(Length::fill()))
               .id(WidgetId{kStatusPanelSummaryId})
               .width(Length::fill()));
  if (model->notice)
    body.add(Container(notice_view(*model->notice))
                 .id(WidgetId{kStatusPanelNoticeId})
                 .width(Length::fill()));
  // Counted by index because the relaunch button belongs after one particular section and not at
  // the end, where the adaptive engine's sections may follow.
  for (std::size_t i = 0; i < model->sections.size(); ++i) {
    body.add(section_view(model->sections[i]));
    // After the failed actions, the third section.
    if (i == 2 && model->relaunch) {
      // on_relaunch is moved from here, which is sound because a single value of i reaches this
      // line.
      body.add(AnimatedButton(Text(tr("admin_rights.relaunch")))
                   .primary()
                   .on_press(std::move(on_relaunch))
                   .into_element());
    }
  }
  Element content = std::move(body).spacing(10).width(Length::fill());
  // Untitled pages get the bare content, without the heading or the column around it.
  if (!model->titled) return content;
  return Element(Column(elements(Text(tr("common.status")).family("Segoe UI").weight(600).size(18),
                                 std::move(content)))
                     .spacing(12)
                     .width(Length::fill()));
}

}  // namespace quellmark::ui
