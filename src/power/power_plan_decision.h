#pragma once

// Which Windows power plan should be active, and making it so. Five rule families (By
// Foreground, By Running App, By CPU Load, By Activity, By Time) and two stop conditions (master
// switch off, the pause while plugged in) fold into one decision; the wanted plan is switched to
// through the plan control's journaled switch, at most once per 15 s for the same plan and never
// again once its failures reach the suppression threshold; and the runner is told how long it may
// wait before deciding again. Plans are compared and keyed only in the plan control's canonical
// form. While the managed adaptive plan is engaged nothing is decided.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/power_plan_control.h"
#include "control/process_target.h"
#include "core/clock.h"
#include "features/action_log.h"
#include "features/observations.h"
#include "features/running_app_match.h"
#include "observation/cpu_load.h"
#include "platform/path_resolver.h"
#include "platform/power_source.h"
#include "platform/time_zone.h"
#include "power/power_plan_records.h"
#include "settings/settings.h"

namespace quellmark {

// The same plan is not attempted again sooner than this after an attempt.
inline constexpr std::chrono::seconds kSamePlanRetryGuard{15};
// The bounds of the wait until the next By Time boundary.
inline constexpr std::chrono::seconds kShortestPlanDelay{1};
inline constexpr std::chrono::seconds kLongestPlanDelay{3600};

enum class InputActivity : std::uint8_t { Active = 0, Idle = 1, Unknown = 2 };

struct ActivityState {
  // Since the newest input of an enabled kind; none when the state is unknown.
  std::optional<std::chrono::nanoseconds> elapsed;
  InputActivity state = InputActivity::Unknown;

  friend bool operator==(const ActivityState&, const ActivityState&) = default;
};

// The newest input of each kind the runner knows of. A controller that has given no input yet
// counts from the start of its poll.
struct InputInstants {
  std::optional<Instant> keyboard;
  std::optional<Instant> mouse;
  std::optional<Instant> controller;
  std::optional<Instant> controller_polling_since;
};

// Unknown when no kind is enabled or an enabled kind has no instant; otherwise Idle once the
// whole seconds since the newest input reach the idle timeout.
ActivityState evaluate_input_activity(const ByActivitySettings& section, const InputInstants& input,
                                      Instant now);

// Since when each By CPU Load rule's condition has held, for the rule list as last seen; any edit
// of the list starts every count again.
struct CpuLoadRuleTimers {
  std::vector<ByCpuLoadRule> rules;
  std::vector<std::optional<Instant>> since;  // one slot per rule
};

struct CpuLoadChoice {
  std::string name;
  std::string plan;
  std::size_t index = 0;
  float load = 0;

  friend bool operator==(const CpuLoadChoice&, const CpuLoadChoice&) = default;
};

// The first rule in list order whose condition has held for its duration and that names a plan;
// else the first else branch; none without a valid load. `clock` is read afresh for each rule's
// duration. Every rule's count is kept current whichever rule is chosen.
std::optional<CpuLoadChoice> choose_by_cpu_load(CpuLoadRuleTimers& timers,
                                                const ByCpuLoadSettings& section,
                                                std::optional<float> load, const Clock& clock);

struct ByTimeChoice {
  std::string name;
  std::string plan;
  std::size_t index = 0;

  friend bool operator==(const ByTimeChoice&, const ByTimeChoice&) = default;
};

// The first rule in list order whose window holds at the local moment.
std::optional<ByTimeChoice> choose_by_time(const ByTimeSettings& section,
                                           const platform::LocalMoment& now);

// The foreground process's image path, when a By Foreground rule could match at all; none when
// there is no foreground process or it cannot be opened, or it is (or may be) critical.
std::optional<std::string> foreground_plan_path(platform::Processes& processes,
                                                RuntimeObservations& observations,
                                                const ByForegroundSettings& section);

enum class PowerLine : std::uint8_t { Battery, Ac, Unknown };
// The AC line as the plan decision reads it: unknown when the system does not say.
PowerLine power_line_from(std::optional<platform::AcLine> ac_line);

// What the families see in one decision.
struct PlanFamilyInputs {
  ActivityState activity;
  std::optional<std::string> foreground_path;
  std::optional<ByTimeChoice> by_time;
  std::optional<CpuLoadChoice> by_cpu_load;
  std::optional<RunningAppMatch> running_app;
  PowerLine power = PowerLine::Unknown;
};

// The precedence: master switch off, the pause while plugged in, By Foreground, By Running App,
// By CPU Load, By Activity with a plan, By Time, By Activity without one, the default Active plan.
PowerPlanDecision choose_power_plan(const Settings& settings, const PlanFamilyInputs& inputs,
                                    platform::PathResolver& paths);

// The attempt was for the same plan and fewer than 15 whole seconds ago (or it lies after now).
bool plan_attempt_is_recent(std::string_view plan, Instant now,
                            const std::optional<std::pair<std::string, Instant>>& last_attempt);

// How long the runner may wait before deciding again; none when no family needs a timed wake.
// `next_boundary` is the next By Time window start or end after `wall_now`, if any.
std::optional<std::chrono::nanoseconds> power_plan_decision_delay(
    const Settings& settings, bool event_thread_running, const ActivityState& activity,
    std::optional<WallTime> next_boundary, WallTime wall_now);

// The decision's memory between runs.
struct PowerPlanDecisionState {
  std::optional<PowerPlanDecision> decision;  // the stored decision; none before the first
  CpuLoadRuleTimers cpu_load;
};

// One decision's inputs and where it acts.
struct PlanDecisionCall {
  PowerPlanDecisionState& state;
  PowerPlanControlState& control;
  PowerPlanContext& plans;
  platform::Processes& processes;
  platform::PathResolver& paths;
  ActionLog& log;
  const Settings& settings;
  RuntimeObservations& observations;
  const Clock& clock;
  // The shared CPU load cache, asked once per decision.
  std::function<CpuLoadSample()> cpu_sample{};
  // GetSystemPowerStatus's AC line, read once per decision.
  std::function<std::optional<platform::AcLine>()> ac_line{};
  // Absent: no By Time rule is active and none has a boundary.
  const platform::LocalTimeZone* time_zone = nullptr;
  InputInstants input{};
  std::optional<RunningAppMatch> running_app{};
  bool event_thread_running = false;
  std::uint8_t failure_threshold = 3;
};

struct PlanDecisionResult {
  std::optional<std::chrono::nanoseconds> delay;
  // The check's or the switch's failure, for the runtime error.
  std::optional<std::string> error;
};

PlanDecisionResult decide_power_plan(PlanDecisionCall& call);

// The status the interface shows after the plan step.
PowerPlanStatus power_plan_status(const PowerPlanDecisionState& decision,
                                  const PowerPlanControlState& control);

}  // namespace quellmark
