#pragma once

// Whether one settings profile (main or battery) gives the runtime anything to do, and the
// settings side of the runner's step gates. Callers that care about both profiles ask each and
// take the OR. All of these are pure and compare paths textually: the runtime calls them under
// its shared lock, where nothing may touch the file system.

#include <string_view>

#include "settings/settings.h"

namespace quellmark {

// A rule's path, trimmed of white space at both ends, is absolute (a drive letter with a root,
// or a UNC or device prefix).
bool rule_path_usable(std::string_view executable_path);

// The textual path equality used under the lock: normalized forms equal ignoring ASCII case;
// an empty path matches nothing.
bool rule_paths_equal_textually(std::string_view a, std::string_view b);

// Does any power-plan family have a rule to act on?
bool power_plan_automation_configured(const Settings& settings);
// Does any CPU Limiter rule actually limit a tier?
bool cpu_limiter_configured(const Settings& settings);
// Does any Processor Affinity (Hard) rule apply that no CPU Sets (Soft) rule overrides?
bool processor_affinity_hard_configured(const Settings& settings);
// Does any per-process feature have work?
bool process_automation_configured(const Settings& settings);
// Must the runner thread run?
bool automation_work_configured(const Settings& settings);
// Must the Windows-events thread run? It also serves the interface's theme and accent colour.
bool windows_events_needed(const Settings& settings);

// The settings side of the scheduled steps' gates. Steps whose gate also depends on runner state
// or on the cycle's commands say so; the caller ORs those parts in.
bool background_efficiency_gate(const Settings& settings);
// Also on for a taken suspend, resume or App Suspension command, or while a suspension is in
// flight.
bool app_suspension_settings_gate(const Settings& settings);
bool cpu_sets_soft_gate(const Settings& settings);
bool processor_affinity_hard_gate(const Settings& settings);
bool cpu_limiter_gate(const Settings& settings);
bool by_running_app_gate(const Settings& settings);
bool adaptive_engine_gate(const Settings& settings);
bool adaptive_load_sampling_gate(const Settings& settings);
// Also on while the power-plan control holds an engaged managed adaptive plan.
bool managed_plan_upkeep_settings_gate(const Settings& settings);
bool process_priority_gate(const Settings& settings);
bool thread_priority_gate(const Settings& settings);
bool dynamic_priority_boost_gate(const Settings& settings);
bool io_priority_gate(const Settings& settings);
bool gpu_priority_gate(const Settings& settings);
bool memory_priority_gate(const Settings& settings);
// Also on for a taken TrimMemoryNow command.
bool memory_trim_settings_gate(const Settings& settings);
bool timer_resolution_gate(const Settings& settings);
bool controller_poll_gate(const Settings& settings);

}  // namespace quellmark
