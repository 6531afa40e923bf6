/*
 * Gathers what each rule family sees, folds it into one plan decision, switches to the wanted plan
 * and works out when to decide again. One run goes from collecting inputs through the precedence
 * choice to applying it, and then computes the delay from fresh clock readings. The CPU load
 * counts and the last decision persist in the decision state, while observed plans, attempts and
 * failures live in the control state. With the managed plan engaged, choosing and applying are
 * skipped but the delay is still computed.
 */
#include "power/power_plan_decision.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"
#include "core/windows_path.h"
#include "observation/process_path.h"
#include "observation/process_snapshot.h"
#include "power/by_time.h"
#include "recovery/power_plans.h"

namespace quellmark {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// An instant later than now counts as zero elapsed, which keeps the unsigned conversion below from
// seeing a negative value.
nanoseconds since(Instant earlier, Instant now) { return std::max(nanoseconds(0), now - earlier); }

// Cuts fractions off, so 14.9 s counts as 14 and a limit of 15 is not reached until the full
// second has passed.
std::uint64_t whole_seconds(nanoseconds elapsed) {
  return static_cast<std::uint64_t>(duration_cast<seconds>(elapsed).count());
}

// Settings hold seconds as u64; anything past a century is as good as never and still leaves
// room for instant arithmetic.
nanoseconds saturating_seconds(std::uint64_t count) {
  // That is 3,153,600,000 s, or about 3.15e18 ns, against a signed 64-bit limit of about 9.22e18;
  // a larger count would risk overflow when turned into nanoseconds.
  constexpr std::uint64_t kCentury = 100ull * 365 * 24 * 3600;
  return seconds(static_cast<seconds::rep>(std::min(count, kCentury)));
}

// Keeps polling between a quarter second and a minute: a setting of 100 gives 250 ms.
nanoseconds check_interval(const Settings& settings) {
  return milliseconds(std::clamp<std::uint64_t>(settings.general.check_interval_ms, 250, 60000));
}

bool absolute_rule_path(std::string_view path) {
  return is_absolute_windows_path(trim_unicode_white_space(path));
}

// True when some enabled rule could yield a plan, by its own condition or its else branch. It
// decides whether the delay must allow for load sampling, so rules that name no plan cause no
// wakes.
bool cpu_load_rules_act(const ByCpuLoadSettings& section) {
  return section.enabled &&
         std::any_of(section.rules.begin(), section.rules.end(), [](const ByCpuLoadRule& rule) {
           return rule.enabled &&
                  (rule.power_plan_guid || (rule.else_enabled && rule.else_power_plan_guid));
         });
}

// Does not look at whether the rule's times can be read. If none can, no boundary is found and the
// delay falls back to the check interval.
bool time_rules_act(const ByTimeSettings& section) {
  return section.enabled &&
         std::any_of(section.rules.begin(), section.rules.end(),
                     [](const ByTimeRule& rule) { return rule.enabled && rule.power_plan_guid; });
}

bool running_app_rules_act(const ByRunningAppSettings& section) {
  return section.enabled &&
         std::any_of(section.rules.begin(), section.rules.end(), [](const ByRunningAppRule& rule) {
           return rule.enabled && absolute_rule_path(rule.executable_path) && rule.power_plan_guid;
         });
}

bool load_matches(const ByCpuLoadRule& rule, float load) {
  // Load is compared as a percentage, so a threshold above 100 is cut to 100 and can still be
  // reached.
  const float threshold = std::min<float>(rule.threshold_percent, 100);
  switch (rule.comparison) {
    case CpuLoadComparison::AtOrAbove:
      return load >= threshold;
    case CpuLoadComparison::AtOrBelow:
      return load <= threshold;
    case CpuLoadComparison::Between: {
      const float upper = std::min<float>(rule.upper_threshold_percent.value_or(100), 100);
      // The bounds may come in either order: 70 and 30 match the same loads as 30 and 70, both
      // ends included. A missing upper bound is 100.
      return std::min(threshold, upper) <= load && load <= std::max(threshold, upper);
    }
    case CpuLoadComparison::Else:
      // An Else rule has no condition to hold; its plan is offered through else_candidate instead.
      return false;
  }
  return false;
}

// The else branch a rule offers, if any.
std::optional<CpuLoadChoice> else_candidate(const ByCpuLoadRule& rule, std::size_t index,
                                            float load) {
  if (rule.else_enabled) {
    // An enabled else branch without a plan offers nothing, and the rule's own plan is not used in
    // its place even when its comparison is Else.
    if (!rule.else_power_plan_guid) return std::nullopt;
    return CpuLoadChoice{rule.name + " else", *rule.else_power_plan_guid, index, load};
  }
  if (rule.comparison == CpuLoadComparison::Else && rule.power_plan_guid)
    return CpuLoadChoice{rule.name, *rule.power_plan_guid, index, load};
  return std::nullopt;
}

std::string one_decimal(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

PowerPlanDecision with_index(PowerPlanDecision decision, std::size_t index) {
  decision.rule_index = index;
  return decision;
}

// Returning none lets choose_power_plan go on to the next family. The rule's path is trimmed
// before the comparison, as in the test that decides whether the foreground process is looked up
// at all.
std::optional<PowerPlanDecision> by_foreground(const ByForegroundSettings& section,
                                               const std::optional<std::string>& path,
                                               platform::PathResolver& paths) {
  if (!section.enabled || !path) return std::nullopt;
  for (std::size_t index = 0; index < section.rules.size(); ++index) {
    const ByForegroundRule& rule = section.rules[index];
    if (!rule.enabled ||
        !process_paths_match(paths, trim_unicode_white_space(rule.executable_path), *path))
      continue;
    // The first matching rule speaks for the family, with a plan or without.
    if (!rule.power_plan_guid) return std::nullopt;
    return with_index(plan_decision(*rule.power_plan_guid, PowerPlanSource::ByForeground,
                                    *path + " matched foreground rule '" + rule.name + "'."),
                      index);
  }
  return std::nullopt;
}

// A result without a plan still carries a source and a reason; choose_power_plan keeps it back and
// uses it only when By Time has nothing to offer.
PowerPlanDecision by_activity(const ByActivitySettings& section, const ActivityState& activity) {
  const PowerPlanSettings& plans = section.power_plans;
  switch (activity.state) {
    case InputActivity::Idle:
      return activity_plan_decision(plans.power_save_guid, PowerPlanSource::IdlePlan,
                                    "User input has been idle past the configured timeout.");
    case InputActivity::Active: {
      // This switch governs the Active plan alone; the idle plan above is chosen whatever its
      // value.
      if (!section.switch_to_performance_on_resume)
        return no_plan_decision(PowerPlanSource::ActivePlan,
                                "Recent user input detected; Active plan switching is disabled.");
      const InputDetectionSettings& kinds = section.input_detection;
      if (!kinds.keyboard && !kinds.mouse && !kinds.controller)
        return no_plan_decision(
            PowerPlanSource::ActivePlan,
            "Recent user input detected, but no input detection types are enabled.");
      return activity_plan_decision(plans.performance_guid, PowerPlanSource::ActivePlan,
                                    "Recent user input detected; using the Active plan.");
    }
    case InputActivity::Unknown:
      break;
  }
  return no_plan_decision(PowerPlanSource::NoPlan, "Input activity could not be detected.");
}

// Steps of applying a decision; the failure is returned for the runtime error.
std::optional<std::string> apply_decision(PlanDecisionCall& call, const PowerPlanDecision& decision,
                                          Instant now) {
  PowerPlanControlState& control = call.control;
  // A source without a feature leaves no entry in the action log, though its failure text is still
  // returned.
  const std::optional<ActionLogFeature> feature = power_plan_source_feature(decision.source);
  const std::string process_name = call.running_app ? call.running_app->process_name : "";
  const auto failed = [&](std::string text) {
    if (feature) {
      record_action(call.log, *feature, std::nullopt, process_name, ActionResult::Fail,
                    decision.reason + " Power plan switch failed: " + text);
    }
    return text;
  };

  // Runs before the test for a wanted plan, so the active plan is also checked when the decision
  // names none. The comparison further down relies on the plan last observed.
  if (active_power_plan_check_due(control, now)) {
    // Without a fresh reading nothing is switched: the user may have chosen a plan meanwhile.
    if (auto checked = check_active_power_plan(call.plans, control, now); !checked)
      return failed(checked.error().message);
  }
  if (!decision.plan_guid) return std::nullopt;
  const std::string& wanted = *decision.plan_guid;
  if (control.last_observed_plan && power_plan_texts_equal(*control.last_observed_plan, wanted)) {
    // The wanted plan is already active, so its earlier failures no longer count. This also lifts
    // the suppression when the plan became active by some other means.
    clear_power_plan_switch_failure(control, wanted);
    return std::nullopt;
  }
  // With a threshold of 3, a plan with three recorded failures is passed over without a new error
  // or log entry, until its count is cleared.
  const auto count = control.switch_failures.find(power_plan_failure_key(wanted));
  if (count != control.switch_failures.end() && count->second.failures >= call.failure_threshold)
    return std::nullopt;
  if (plan_attempt_is_recent(wanted, now, control.last_switch_attempt)) return std::nullopt;

  // Recorded before the switch, so a failed attempt also holds off the next one for the same plan.
  // Recording it only on success would retry a failing plan on every decision until suppression.
  control.last_switch_attempt.emplace(power_plan_state_text(wanted), now);
  if (auto switched = switch_power_plan_for_rule(call.plans, control, wanted); !switched)
    return failed(switched.error().message);
  if (feature) {
    record_action(call.log, *feature, std::nullopt, process_name, ActionResult::Apply,
                  decision.reason + " Applied power plan " + wanted + ".");
  }
  return std::nullopt;
}

}  // namespace

ActivityState evaluate_input_activity(const ByActivitySettings& section, const InputInstants& input,
                                      Instant now) {
  const InputDetectionSettings& kinds = section.input_detection;
  // The start of polling stands in until the first controller input; otherwise an untouched
  // controller would keep the state unknown and the idle plan could not be reached.
  const std::optional<Instant> controller =
      input.controller ? input.controller : input.controller_polling_since;
  std::optional<nanoseconds> newest;
  bool any_enabled = false;
  bool all_known = true;
  for (const auto& [enabled, at] :
       {std::pair{kinds.keyboard, input.keyboard}, std::pair{kinds.mouse, input.mouse},
        std::pair{kinds.controller, controller}}) {
    if (!enabled) continue;
    any_enabled = true;
    if (!at) {
      all_known = false;
      continue;
    }
    // The smallest elapsed time wins: keyboard 40 s ago and mouse 10 s ago give 10 s.
    const nanoseconds elapsed = since(*at, now);
    if (!newest || elapsed < *newest) newest = elapsed;
  }
  // Past this return at least one enabled kind had an instant, so the dereference of newest below
  // has a value. An idle timeout of 0 makes the state Idle at once.
  if (!any_enabled || !all_known) return {};
  const bool idle = whole_seconds(*newest) >= section.idle_timeout_seconds;
  return {newest, idle ? InputActivity::Idle : InputActivity::Active};
}

std::optional<CpuLoadChoice> choose_by_cpu_load(CpuLoadRuleTimers& timers,
                                                const ByCpuLoadSettings& section,
                                                std::optional<float> load, const Clock& clock) {
  // A single missing load reading drops all counts, so each rule must then hold for its full
  // duration again.
  if (!section.enabled || section.rules.empty() || !load) {
    timers = {};
    return std::nullopt;
  }
  if (timers.rules != section.rules) {
    timers.rules = section.rules;
    timers.since.clear();
  }
  // After a clear this creates one empty slot per rule; with an unchanged list it does nothing.
  // The loop indexes the slots by rule position and needs the sizes to agree.
  timers.since.resize(section.rules.size());

  const Instant start = clock.now();
  std::optional<CpuLoadChoice> chosen;
  std::optional<CpuLoadChoice> otherwise;
  for (std::size_t index = 0; index < section.rules.size(); ++index) {
    const ByCpuLoadRule& rule = section.rules[index];
    std::optional<Instant>& held_since = timers.since[index];
    if (!rule.enabled) {
      held_since.reset();
      continue;
    }
    // Taken before the rule's own condition is tested, since it counts only if no rule is chosen
    // by the end. For a rule of 80% held for 10 s with an else plan, a load of 90% lasting 3 s
    // still gives the else plan if no other rule is chosen.
    if (!otherwise) otherwise = else_candidate(rule, index, *load);
    if (!load_matches(rule, *load)) {
      held_since.reset();
      continue;
    }
    // Rules that begin to hold in the same pass share one start instant. An instant already set is
    // left alone, as overwriting it would keep the duration from ever building up.
    if (!held_since) held_since = start;
    const bool held_long_enough =
        whole_seconds(since(*held_since, clock.now())) >= rule.duration_seconds;
    // Later rules are still visited so their counts stay current.
    if (held_long_enough && !chosen && rule.power_plan_guid)
      chosen = CpuLoadChoice{rule.name, *rule.power_plan_guid, index, *load};
  }
  return chosen ? chosen : otherwise;
}

std::optional<ByTimeChoice> choose_by_time(const ByTimeSettings& section,
                                           const platform::LocalMoment& now) {
  if (!section.enabled) return std::nullopt;
  for (std::size_t index = 0; index < section.rules.size(); ++index) {
    const ByTimeRule& rule = section.rules[index];
    if (by_time_rule_is_active(rule, now))
      return ByTimeChoice{rule.name, *rule.power_plan_guid, index};
  }
  return std::nullopt;
}

std::optional<std::string> foreground_plan_path(platform::Processes& processes,
                                                RuntimeObservations& observations,
                                                const ByForegroundSettings& section) {
  // Settles from the settings alone whether a lookup is worthwhile, so no process is opened when
  // no usable rule exists. Rules without a plan do not count, because a match with one decides
  // nothing.
  const bool could_match =
      section.enabled &&
      std::any_of(section.rules.begin(), section.rules.end(), [](const ByForegroundRule& rule) {
        return rule.enabled && absolute_rule_path(rule.executable_path) && rule.power_plan_guid;
      });
  if (!could_match) return std::nullopt;
  const std::optional<std::uint32_t> pid = observations.observe_foreground_process_id();
  // Process id 0 is treated like no foreground process at all.
  if (!pid || *pid == 0) return std::nullopt;
  auto process = processes.open_process(*pid, platform::process_access::kQueryLimitedInformation);
  if (!process) return std::nullopt;
  // A critical process, or one whose criticality cannot be read, never drives a plan.
  auto critical = processes.is_critical(**process);
  if (!critical || *critical) return std::nullopt;
  auto path = processes.image_path(**process);
  if (!path) return std::nullopt;
  return std::move(path->text);
}

PowerLine power_line_from(std::optional<platform::AcLine> ac_line) {
  if (!ac_line) return PowerLine::Unknown;
  switch (*ac_line) {
    case platform::AcLine::Offline:
      return PowerLine::Battery;
    case platform::AcLine::Online:
      return PowerLine::Ac;
  }
  // Reached for a line value outside the two named ones. Unknown does not trigger the pause while
  // plugged in, so rules go on working.
  return PowerLine::Unknown;
}

PowerPlanDecision choose_power_plan(const Settings& settings, const PlanFamilyInputs& inputs,
                                    platform::PathResolver& paths) {
  if (!settings.general.enabled)
    return no_plan_decision(PowerPlanSource::AutomationDisabled, "Automation is disabled.");
  // Only a line known to be A/C pauses switching; battery and unknown both continue to the rules.
  if (inputs.power == PowerLine::Ac && settings.general.pause_power_plan_switching_while_plugged_in)
    return no_plan_decision(PowerPlanSource::PausedWhilePluggedIn,
                            "Power-plan switching is paused while plugged in.");
  if (auto decided = by_foreground(settings.by_foreground, inputs.foreground_path, paths))
    return std::move(*decided);
  if (const auto& app = inputs.running_app) {
    return with_index(plan_decision(app->power_plan_guid, PowerPlanSource::ByRunningApp,
                                    app->process_name +
                                        " is running and matched By Running App "
                                        "rule '" +
                                        app->label + "'."),
                      app->rule_index);
  }
  if (const auto& load = inputs.by_cpu_load) {
    return with_index(plan_decision(load->plan, PowerPlanSource::ByCpuLoad,
                                    "CPU load is " + one_decimal(load->load) +
                                        "% and matched rule '" + load->name + "'."),
                      load->index);
  }
  // Holds an activity result without a plan while By Time gets its turn. If input is recent but
  // Active switching is off, a By Time rule in its window still sets the plan; with no such rule,
  // the held reason is returned.
  std::optional<PowerPlanDecision> held_back;
  if (settings.by_activity.enabled) {
    PowerPlanDecision activity = by_activity(settings.by_activity, inputs.activity);
    if (activity.plan_guid) return activity;
    held_back = std::move(activity);
  }
  if (const auto& time = inputs.by_time) {
    return with_index(
        rule_plan_decision(time->plan, "By Time rule '" + time->name + "' is active."),
        time->index);
  }
  if (held_back) return std::move(*held_back);
  // Reached only with By Activity disabled and no other family deciding; its performance plan then
  // serves as the default.
  return activity_plan_decision(settings.by_activity.power_plans.performance_guid,
                                PowerPlanSource::ActivePlan,
                                "Using the configured default Active plan.");
}

bool plan_attempt_is_recent(std::string_view plan, Instant now,
                            const std::optional<std::pair<std::string, Instant>>& last_attempt) {
  if (!last_attempt || !power_plan_texts_equal(last_attempt->first, plan)) return false;
  // Tested first because a negative difference, cast to unsigned below, could become a huge number
  // and make the attempt look old.
  if (last_attempt->second > now) return true;
  // An attempt 14.9 s old counts as 14 and is still recent; at 15 s the plan may be tried again.
  return whole_seconds(now - last_attempt->second) <
         static_cast<std::uint64_t>(kSamePlanRetryGuard.count());
}

std::optional<nanoseconds> power_plan_decision_delay(const Settings& settings,
                                                     bool event_thread_running,
                                                     const ActivityState& activity,
                                                     std::optional<WallTime> next_boundary,
                                                     WallTime wall_now) {
  const nanoseconds interval = check_interval(settings);
  // Without the Windows-events thread no event makes the decision due: it polls.
  if (!event_thread_running) return interval;

  // Stays empty unless some family asks for a timed wake, and then holds the shortest wait asked
  // for.
  std::optional<nanoseconds> delay;
  const auto take_smaller = [&delay](nanoseconds value) {
    if (!delay || value < *delay) delay = value;
  };
  const bool by_cpu_load = cpu_load_rules_act(settings.by_cpu_load);
  // Load has to be sampled again for its durations to be noticed, so an acting CPU load rule asks
  // for a wake after one second.
  if (by_cpu_load) delay = kShortestPlanDelay;
  if (time_rules_act(settings.by_time)) {
    // A boundary two hours away gives 3600 s, after which the wait is worked out anew; one 0.2 s
    // away gives 1 s. Without a boundary the check interval is used.
    const nanoseconds until =
        next_boundary
            ? std::clamp<nanoseconds>(duration_cast<nanoseconds>(*next_boundary - wall_now),
                                      kShortestPlanDelay, kLongestPlanDelay)
            : interval;
    if (by_cpu_load) {
      take_smaller(until);
    } else {
      delay = until;
    }
  }
  if (running_app_rules_act(settings.by_running_app)) take_smaller(kShortestPlanDelay);
  const ByActivitySettings& by_activity = settings.by_activity;
  // The moment of turning idle brings no input with it, so it needs a timed wake, but only when
  // there is an idle plan to switch to.
  if (settings.general.enabled && by_activity.enabled && by_activity.power_plans.power_save_guid) {
    const nanoseconds timeout = saturating_seconds(by_activity.idle_timeout_seconds);
    if (!activity.elapsed) {
      take_smaller(interval);
    } else if (*activity.elapsed < timeout) {
      // With a timeout of 300 s and input 120 s ago, the wake is due in 180 s. Once the timeout
      // has passed, this family asks for no wake.
      take_smaller(timeout - *activity.elapsed);
    }
  }
  return delay;
}

PlanDecisionResult decide_power_plan(PlanDecisionCall& call) {
  PlanDecisionResult result;
  const Settings& settings = call.settings;
  const platform::LocalTimeZone* zone = call.time_zone;
  // The engaged managed adaptive plan overrides every rule until it is given up.
  const bool managed = call.control.adaptive_plan && call.control.adaptive_plan->engaged;
  if (!managed) {
    const Instant now = call.clock.now();
    PlanFamilyInputs inputs;
    inputs.activity = evaluate_input_activity(settings.by_activity, call.input, now);
    // The sample is taken once and passed on; with no sampler a default sample stands in.
    const CpuLoadSample sample = call.cpu_sample ? call.cpu_sample() : CpuLoadSample{};
    inputs.foreground_path =
        foreground_plan_path(call.processes, call.observations, settings.by_foreground);
    if (settings.by_time.enabled && zone) {
      inputs.by_time =
          choose_by_time(settings.by_time, platform::to_local_moment(*zone, call.clock.wall_now()));
    }
    inputs.by_cpu_load = choose_by_cpu_load(call.state.cpu_load, settings.by_cpu_load,
                                            sample.usage_percent, call.clock);
    inputs.running_app = call.running_app;
    inputs.power = power_line_from(call.ac_line ? call.ac_line() : std::nullopt);

    const PowerPlanDecision decision = choose_power_plan(settings, inputs, call.paths);
    // Stored before it is applied, so the status can give the reason even when the switch fails.
    call.state.decision = decision;
    result.error = apply_decision(call, decision, now);
  }

  // Evaluated again because the checks and the switch above take time, and because a run under the
  // managed plan has not evaluated it yet. Reusing the earlier result would make the wait to the
  // idle timeout too long.
  const ActivityState activity =
      evaluate_input_activity(settings.by_activity, call.input, call.clock.now());
  const WallTime wall_now = call.clock.wall_now();
  std::optional<WallTime> boundary;
  // Without a zone no boundary is computed, and the delay then uses the check interval for acting
  // By Time rules.
  if (zone && time_rules_act(settings.by_time))
    boundary = next_by_time_boundary(settings.by_time.rules, *zone, wall_now);
  result.delay =
      power_plan_decision_delay(settings, call.event_thread_running, activity, boundary, wall_now);
  return result;
}

PowerPlanStatus power_plan_status(const PowerPlanDecisionState& decision,
                                  const PowerPlanControlState& control) {
  PowerPlanStatus status;
  status.active_plan_guid = control.last_observed_plan;
  const std::optional<PowerPlanDecision>& stored = decision.decision;
  if (stored) {
    status.rule_index = stored->rule_index;
    status.reason = stored->reason;
    status.source = static_cast<std::uint8_t>(stored->source);
    if (stored->plan_guid) {
      // Set by any recorded failure for the wanted plan, not only once the suppression threshold
      // is reached.
      status.switch_failed =
          control.switch_failures.count(power_plan_failure_key(*stored->plan_guid)) > 0;
    }
  }
  // The engaged managed plan is shown as the target in place of the decision's plan. The reason,
  // source and rule index above still come from the last stored decision, since none is made
  // meanwhile.
  if (control.adaptive_plan && control.adaptive_plan->engaged) {
    status.target_plan_guid = control.adaptive_plan->plan_guid;
    status.target_kind = PowerPlanTargetKind::ManagedAdaptivePlan;
  } else if (stored && stored->plan_guid) {
    status.target_plan_guid = stored->plan_guid;
    status.target_kind = PowerPlanTargetKind::DecisionPlan;
  }
  return status;
}

}  // namespace quellmark
