#include "power/adaptive_plan_upkeep.h"

#include <algorithm>

#include "power/managed_adaptive_plan.h"

namespace quellmark {

namespace {

using Kind = AdaptiveProfileKind;

bool at_least(const std::optional<float>& value, float threshold) {
  return value && *value >= threshold;
}

bool has_efficiency_cores(const AdaptiveLoadSampler& sampler) {
  return std::any_of(sampler.topology.begin(), sampler.topology.end(),
                     [](const LogicalProcessor& p) { return p.kind == CoreKind::Efficiency; });
}

ProcessorPowerPair profile_values(Kind kind, const AdaptiveEngineSettings& engine,
                                  const AdaptiveLoadSampler& sampler) {
  return adaptive_profile_power_values(kind, engine.base_processor_policy,
                                       has_efficiency_cores(sampler),
                                       engine.background_pressure_profile,
                                       engine.focus_and_launch_profile);
}

// The copy exists from its duplication on; other sessions must see its owner live from then.
Result<void> mark_copy(AdaptivePlanUpkeep& upkeep, platform::MachineMarks& marks,
                       const std::string& plan) {
  auto held = marks.hold(managed_plan_mark_name(plan));
  if (!held)
    return fail("Failed to mark the Adaptive plan as in use: " + held.error().message);
  upkeep.mark = std::move(*held);
  upkeep.marked_plan = plan;
  return {};
}

std::optional<std::string> report(const Result<void>& result) {
  if (result) return std::nullopt;
  return result.error().message;
}

std::optional<std::string> set_up_copy(AdaptivePlanUpkeep& upkeep, Kind chosen,
                                       const AdaptiveEngineSettings& engine,
                                       AdaptivePlanServices& services, Instant now) {
  AdaptivePlanControl& control = services.control;
  auto active = active_power_plan_guid(services.power);
  if (!active) return active.error().message;
  control.observe_plan_before_copy(*active);
  if (!parse_power_plan_guid(*active)) return "Invalid power plan GUID.";
  auto copy = duplicate_power_plan(services.power, *active);
  if (!copy) return copy.error().message;

  const ProcessorPowerPair values = profile_values(chosen, engine, services.sampler);
  AdaptivePlanRecord record;
  record.restore_plan_guid = *active;
  record.plan_guid = *copy;
  record.profile = chosen;
  control.set_adaptive_plan(record);
  control.set_cleanup_deadline(now + kAdaptivePlanCleanupRetry);

  Result<void> setup = mark_copy(upkeep, services.marks, *copy);
  if (setup) setup = configure_managed_adaptive_plan(services.power, *copy, *active);
  if (setup) setup = write_processor_power_values_text(services.power, *copy, values);
  if (setup) setup = control.switch_to_adaptive_plan(*copy);
  if (!setup) {
    // The copy goes at once; when it cannot, the deadline keeps later runs from another copy.
    const Result<void> cleanup = control.restore_original_power_plan(now);
    return append_adaptive_cleanup_failure(setup.error().message, cleanup);
  }
  control.set_cleanup_deadline(std::nullopt);
  record.written_values = values;
  record.engaged = true;
  control.set_adaptive_plan(record);
  return std::nullopt;
}

std::optional<std::string> update_copy(AdaptivePlanRecord record, Kind chosen,
                                       const AdaptiveEngineSettings& engine,
                                       AdaptivePlanServices& services, Instant now) {
  Kind used = chosen;
  if (chosen < record.profile) {
    if (!record.lower_profile_since) record.lower_profile_since = now;
    if (now - *record.lower_profile_since < kAdaptiveProfileDowngradeHold) used = record.profile;
  } else {
    record.lower_profile_since.reset();
  }

  const ProcessorPowerPair values = profile_values(used, engine, services.sampler);
  if (record.written_values == values) {
    if (used != record.profile) {
      record.profile = used;
      record.lower_profile_since.reset();
    }
    services.control.set_adaptive_plan(record);
    return std::nullopt;
  }
  record.written_values.reset();
  auto written = write_processor_power_values_text(services.power, record.plan_guid, values);
  if (!written) {
    // Nothing is recorded as written, so the next run writes again.
    services.control.set_adaptive_plan(record);
    return written.error().message;
  }
  record.profile = used;
  record.written_values = values;
  record.lower_profile_since.reset();
  services.control.set_adaptive_plan(record);
  return std::nullopt;
}

std::optional<std::string> upkeep_run(AdaptivePlanUpkeep& upkeep, const Settings& settings,
                                      std::optional<std::uint32_t> foreground,
                                      const AdaptiveEngineSignals& engine,
                                      AdaptivePlanServices& services, Instant now) {
  AdaptivePlanControl& control = services.control;
  const AdaptiveEngineSettings& adaptive = settings.adaptive_engine;
  (void)cached_cpu_load_sample(services.sampler, services.load);
  if (!settings.general.enabled || !adaptive.enabled || !adaptive.processor_power_policy_enabled) {
    upkeep.last_foreground.reset();
    return report(control.restore_original_power_plan(now));
  }

  const Kind chosen = choose_adaptive_profile(upkeep, foreground, engine, services);

  if (const auto deadline = control.cleanup_deadline()) {
    if (now < *deadline) return std::string(kAdaptiveCleanupPendingText);
    control.set_cleanup_deadline(now + kAdaptivePlanCleanupRetry);
    if (auto restored = control.restore_original_power_plan(now); !restored)
      return restored.error().message;
  }

  if (control.active_plan_check_due(now)) {
    if (auto checked = control.check_active_power_plan(now); !checked)
      return checked.error().message;
  }
  if (auto cleaned = control.cleanup_inactive_adaptive_plan(); !cleaned)
    return cleaned.error().message;

  if (auto record = control.adaptive_plan())
    return update_copy(std::move(*record), chosen, adaptive, services, now);
  return set_up_copy(upkeep, chosen, adaptive, services, now);
}

}  // namespace

std::optional<Kind> profile_from_load(const ProfileSignals& s) {
  if (s.foreground_changed || s.focus) return Kind::FocusAndLaunch;
  if (at_least(s.focused_load, 25)) return Kind::FocusAndLaunch;
  if (s.focused_load && s.restraining) return Kind::BackgroundPressure;
  if (at_least(s.total_cpu, 85) || at_least(s.other_core, 85) || at_least(s.performance_core, 85))
    return Kind::FocusAndLaunch;
  if (at_least(s.total_cpu, 55) || at_least(s.other_core, 55) ||
      at_least(s.performance_core, 55) || at_least(s.efficiency_core, 85) ||
      at_least(s.focused_load, 8))
    return Kind::BackgroundPressure;
  if (at_least(s.total_cpu, 20) || at_least(s.other_core, 20) ||
      at_least(s.performance_core, 20) || at_least(s.efficiency_core, 55) ||
      at_least(s.focused_load, 2))
    return Kind::Responsive;
  return std::nullopt;
}

AdaptiveProfileKind choose_adaptive_profile(AdaptivePlanUpkeep& upkeep,
                                            std::optional<std::uint32_t> foreground,
                                            const AdaptiveEngineSignals& engine,
                                            AdaptivePlanServices& services) {
  ProfileSignals signals;
  // A foreground that stays unknown (a locked desktop) is no launch to speed up.
  signals.foreground_changed =
      foreground && (!upkeep.last_foreground || *foreground != *upkeep.last_foreground);
  upkeep.last_foreground = foreground;
  signals.focus = engine.focus;
  signals.restraining = engine.restraining;
  if (engine.focused_load_tenths)
    signals.focused_load = static_cast<float>(*engine.focused_load_tenths) / 10.0f;
  signals.total_cpu = cached_cpu_load_sample(services.sampler, services.load).usage_percent;
  const CoreLoadMaxima cores = core_load_maxima(services.sampler, services.load);
  signals.performance_core = cores.performance;
  signals.efficiency_core = cores.efficiency;
  signals.other_core = cores.other;

  if (const auto kind = profile_from_load(signals)) {
    reset_system_io_sampler(services.sampler);
    return *kind;
  }
  const IoRates io = sample_system_io_rate(services.sampler, services.load);
  return io.total && *io.total >= kBusyIoBytesPerSecond ? Kind::Responsive : Kind::Idle;
}

std::optional<std::string> maintain_managed_adaptive_plan(AdaptivePlanUpkeep& upkeep,
                                                          const Settings& settings,
                                                          std::optional<std::uint32_t> foreground,
                                                          const AdaptiveEngineSignals& engine,
                                                          AdaptivePlanServices& services) {
  const Instant now = services.load.clock.now();
  std::optional<std::string> failure =
      upkeep_run(upkeep, settings, foreground, engine, services, now);
  release_stale_adaptive_plan_mark(upkeep, services.control);
  return failure;
}

void release_stale_adaptive_plan_mark(AdaptivePlanUpkeep& upkeep,
                                      const AdaptivePlanControl& control) {
  if (!upkeep.mark) return;
  const auto record = control.adaptive_plan();
  if (record && power_plan_texts_equal(record->plan_guid, upkeep.marked_plan)) return;
  upkeep.mark.reset();
  upkeep.marked_plan.clear();
}

std::string append_adaptive_cleanup_failure(std::string setup_error, const Result<void>& cleanup) {
  if (cleanup) return setup_error;
  return setup_error + " Adaptive plan cleanup also failed: " + cleanup.error().message;
}

}  // namespace quellmark
