#pragma once

// The runner's upkeep of the managed adaptive plan, every 500 ms while the processor power policy
// is on: the active plan is copied, the copy named, marked as in use for other sessions, tuned
// and made active; from then on its processor values follow the demand profile (a higher profile
// at once, a lower one after 5 s of asking), and when the policy goes off the user's plan comes
// back and the copy is deleted. The power plan control owns the record and the switches.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adaptive/adaptive_load.h"
#include "core/clock.h"
#include "core/result.h"
#include "platform/machine_marks.h"
#include "power/processor_power_profiles.h"
#include "recovery/power_plans.h"
#include "settings/settings.h"

namespace quellmark {

inline constexpr std::chrono::milliseconds kAdaptivePlanUpkeepPeriod{500};
inline constexpr std::chrono::seconds kAdaptivePlanCleanupRetry{15};
inline constexpr std::chrono::seconds kAdaptiveProfileDowngradeHold{5};
inline constexpr std::string_view kAdaptiveCleanupPendingText =
    "Adaptive plan setup cleanup is pending.";

// The managed plan as the power plan control keeps it.
struct AdaptivePlanRecord {
  std::string restore_plan_guid;  // active when the copy was made; activated again at the end
  std::string plan_guid;          // the copy
  std::optional<Instant> lower_profile_since;
  std::optional<ProcessorPowerPair> written_values;
  bool engaged = false;  // set up completely and made active by this program
  AdaptiveProfileKind profile = AdaptiveProfileKind::Idle;

  friend bool operator==(const AdaptivePlanRecord&, const AdaptivePlanRecord&) = default;
};

// What the upkeep needs of the power plan control.
class AdaptivePlanControl {
 public:
  virtual ~AdaptivePlanControl() = default;

  virtual std::optional<AdaptivePlanRecord> adaptive_plan() const = 0;
  virtual void set_adaptive_plan(std::optional<AdaptivePlanRecord> plan) = 0;
  // Set while a fresh copy is being set up, and while a failed setup's copy awaits deletion.
  virtual std::optional<Instant> cleanup_deadline() const = 0;
  virtual void set_cleanup_deadline(std::optional<Instant> deadline) = 0;

  virtual bool active_plan_check_due(Instant now) const = 0;
  // Reads the active plan (next check 10 s later); someone else's switch disengages the copy.
  virtual Result<void> check_active_power_plan(Instant now) = 0;
  // Deletes a copy that is neither engaged nor being set up, unless it is still active.
  virtual Result<void> cleanup_inactive_adaptive_plan() = 0;
  // Gives the copy up: back to its restore plan while it is active, then deleted.
  virtual Result<void> restore_original_power_plan(Instant now) = 0;
  // Before `active` is copied: it is the last observed plan, and when the plan the control last
  // applied is another one, someone else switched since, so the restore bookkeeping is dropped.
  virtual void observe_plan_before_copy(std::string_view active) = 0;
  // The journaled switch to the copy; on success it is the last observed and applied plan.
  virtual Result<void> switch_to_adaptive_plan(std::string_view plan) = 0;
};

// The upkeep's own memory between runs.
struct AdaptivePlanUpkeep {
  std::optional<std::uint32_t> last_foreground;
  // The copy's machine-wide mark, held while the copy exists.
  std::string marked_plan;
  std::unique_ptr<platform::HeldMark> mark;
};

// What the adaptive engine's last evaluation measured.
struct AdaptiveEngineSignals {
  std::optional<std::uint16_t> focused_load_tenths;
  bool restraining = false;
  bool focus = false;
};

struct AdaptivePlanServices {
  LoadServices& load;
  AdaptiveLoadSampler& sampler;
  PowerApi& power;
  platform::MachineMarks& marks;
  AdaptivePlanControl& control;
};

// The load figures rules 1 to 6 of the profile choice look at, in percent.
struct ProfileSignals {
  bool foreground_changed = false;
  bool focus = false;
  bool restraining = false;
  std::optional<float> focused_load;
  std::optional<float> total_cpu;
  std::optional<float> performance_core;
  std::optional<float> efficiency_core;
  std::optional<float> other_core;
};

// The profile the load asks for; none when only the I/O rate can tell.
std::optional<AdaptiveProfileKind> profile_from_load(const ProfileSignals& signals);

// The profile choice of one upkeep run: the load first, else the I/O rate (measured only across
// runs that all got this far).
AdaptiveProfileKind choose_adaptive_profile(AdaptivePlanUpkeep& upkeep,
                                            std::optional<std::uint32_t> foreground,
                                            const AdaptiveEngineSignals& engine,
                                            AdaptivePlanServices& services);

// One upkeep run; returns the failure to report as the runtime error, if any.
std::optional<std::string> maintain_managed_adaptive_plan(AdaptivePlanUpkeep& upkeep,
                                                          const Settings& settings,
                                                          std::optional<std::uint32_t> foreground,
                                                          const AdaptiveEngineSignals& engine,
                                                          AdaptivePlanServices& services);

// Gives the mark up once the control no longer has the copy it names; the runner calls it after
// restoring the plans at stop as well.
void release_stale_adaptive_plan_mark(AdaptivePlanUpkeep& upkeep,
                                      const AdaptivePlanControl& control);

// "{setup error} Adaptive plan cleanup also failed: {cleanup error}", or the setup error alone.
std::string append_adaptive_cleanup_failure(std::string setup_error, const Result<void>& cleanup);

}  // namespace quellmark
