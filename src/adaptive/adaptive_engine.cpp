/*
 * Runs one pass of an engine that lowers background processes and favours the foreground process
 * tree while the processor is busy. evaluate_adaptive_engine checks the gates first: a closed gate
 * gives back what earlier passes claimed, an open one builds an Evaluation for a single pass.
 * run() takes its steps in a fixed order, and they hand results on through members: index,
 * measure, decide on pressure, plan, then place, release and apply. AdaptiveEngineState outlives
 * the pass and carries what needs history, such as processor times, the pressure flag, failure
 * counts and processor selections.
 */
#include "adaptive/adaptive_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>

#include "adaptive/dynamic_zones.h"
#include "adaptive/engine_support.h"
#include "control/efficiency_mode.h"
#include "core/text.h"
#include "core/windows_path.h"
#include "features/priority_pass_view.h"
#include "observation/process_lists.h"
#include "observation/process_lookup.h"
#include "observation/process_path.h"
#include "observation/processor_topology.h"
#include "settings/enums.h"

namespace quellmark {

namespace {

constexpr ControlOwner kOwner = ControlOwner::AdaptiveEngine;
constexpr std::string_view kNoLongerNeeded = "process no longer needs Adaptive Engine restraint";
constexpr std::string_view kAllocationText = "Adaptive Engine allocation.";
constexpr std::string_view kReleaseText = "Adaptive Engine disabled.";
constexpr auto kLimitsLinePeriod = std::chrono::seconds(30);

// Without preserve the class is set exactly. With it the claim may move the class one way only,
// and raise picks the way: preserve true and raise false gives LowerOnlyUnlessHigh.
BoundMode bound_mode_of(bool preserve, bool raise) {
  if (!preserve) return BoundMode::ExactUnlessHigh;
  return raise ? BoundMode::RaiseOnlyUnlessHigh : BoundMode::LowerOnlyUnlessHigh;
}

// 0 very low .. 4 normal; none for default.
std::optional<std::uint8_t> memory_level(MemoryPriorityLevel level) {
  // Default has to leave before the subtraction below, which only fits the real levels: their
  // codes start at 1 for very low, so 1 becomes 0 and 5 becomes 4.
  if (level == MemoryPriorityLevel::Default) return std::nullopt;
  return static_cast<std::uint8_t>(enum_code(level) - 1);
}

// The test subtracts instead of adding, so it cannot wrap itself. With a = UINT64_MAX - 5 and b =
// 10, 10 is more than the 5 left, and the result is UINT64_MAX.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// 12.34 percent becomes 123.4 and rounds to 123. The test is written as a negation so that NaN,
// for which each comparison is false, gives 0 along with zero and negative values. Anything above
// 65535 is clamped before the cast, which would be undefined for it.
std::uint16_t tenths_of(double percent) {
  const double tenths = std::round(percent * 10.0);
  if (!(tenths > 0)) return 0;
  return tenths > 65535 ? 65535 : static_cast<std::uint16_t>(tenths);
}

// Counts in steps of 100 ns, the unit the process times are divided by: 1 ms is 10,000. The
// division drops the remainder, so a gap under 100 ns gives 0; callers treat anything below 1 as
// no time passed and never divide by it.
std::int64_t ticks_between(Instant from, Instant to) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count() / 100;
}

// What one process is to be lowered to. An empty level leaves its priority class alone and
// efficiency false asks for no throttling; plan_restraint stores a plan only if it asks for at
// least one of them.
struct RestraintPlan {
  std::uint32_t pid = 0;
  BoundMode bound_mode = BoundMode::ExactUnlessHigh;
  std::optional<PriorityClassIndex> level;
  bool efficiency = false;
};

// The row points into the pass's snapshot and is not owned, so a candidate must not be kept past
// the pass. background means outside the visible tier.
struct Candidate {
  const ProcessSnapshotEntry* row = nullptr;
  bool background = false;
};

AdaptiveEngineOutcome gate_outcome(std::string status, const AdaptiveReleaseResult& released,
                                   bool active, bool observations, bool zones_enabled) {
  AdaptiveEngineOutcome outcome;
  outcome.status = std::move(status);
  outcome.failures = released.failures;
  // The summary's own count covers the focus, priority and efficiency restores. failed_restores
  // adds the processor placements and memory priorities, so it replaces that count: 1 in the
  // summary, 1 placement and 2 memory failures show as 4.
  outcome.failures.count = released.failed_restores;
  outcome.active = active;
  // Missing observations take precedence over failed restores, so the zone shows Unavailable or
  // Off here even when a restore has to be tried again.
  if (observations) {
    outcome.zone_key = "zone_observations";
    outcome.zone_state = zones_enabled ? ZoneState::Unavailable : ZoneState::Off;
  } else if (released.failed_restores != 0) {
    outcome.zone_key = "zone_retry";
    outcome.zone_state = ZoneState::Retry;
  }
  return outcome;
}

// Decides whether the snapshot is asked for details. Disabled rules do not count, and the path is
// trimmed first so that a leading space does not make an absolute path look relative.
bool any_custom_rule_with_absolute_path(const AdaptiveEngineProcessSettings& settings) {
  return std::any_of(settings.custom_rules.begin(), settings.custom_rules.end(),
                     [](const ProcessExclusionRule& rule) {
                       return rule.enabled &&
                              is_absolute_windows_path(trim_ascii(rule.executable_path));
                     });
}

// One evaluation proper, after the gates.
class Evaluation {
 public:
  // Keeps references to its arguments and to the view's rows and target, so these must outlive it.
  // The clock is read once here: the elapsed times measured against now_ then agree with each
  // other, however long the steps take.
  Evaluation(AdaptiveEngineState& state, const AdaptiveEngineInput& input,
             AdaptiveEngineServices& services, const PriorityPassView& view)
      : state_(state),
        input_(input),
        s_(services),
        settings_(input.settings),
        rows_(*view.rows),
        target_(view.target),
        own_session_(view.own_session),
        now_(services.clock.now()) {}

  AdaptiveEngineOutcome run();

 private:
  // A failed lookup is stored too, as an empty path, so a process that refuses is asked once a
  // pass. Callers hold the returned reference while other paths are added; that works because a
  // std::map does not move its entries on insertion.
  const std::optional<std::string>& cached_path(const ProcessSnapshotEntry& row) {
    auto found = paths_.find(row.pid);
    if (found != paths_.end()) return found->second;
    std::optional<std::string> path;
    if (auto native = process_image_path(s_.control.processes, row)) path = native->text;
    return paths_.emplace(row.pid, std::move(path)).first->second;
  }
  bool custom_rule_matches(std::string_view path) {
    return !settings_.custom_rules.empty() &&
           exclusion_rule_matches(s_.control.paths, settings_.custom_rules, path);
  }
  // A process with an allocation rule of its own is left out of both the processor limit and the
  // zones, so the engine does not compete with that rule for its processors.
  bool allocation_rule_covers(std::string_view path) {
    return std::any_of(input_.allocation_rule_paths.begin(), input_.allocation_rule_paths.end(),
                       [&](const std::string& rule) {
                         return paths_name_same_executable(s_.control.paths, rule, path);
                       });
  }
  bool in_visible_tier(const ProcessSnapshotEntry& row);
  void measure_foreground();
  bool is_step6_candidate(const ProcessSnapshotEntry& row);
  bool tree_row_eligible(const ProcessSnapshotEntry& row);
  // The flag is separate from the loads so that a failed sample also counts as taken. The limit
  // and the zones then choose from the same reading, and per_core_times is not sampled twice
  // within one pass.
  std::optional<std::vector<float>> per_core_loads() {
    if (!loads_sampled_) {
      loads_ = sample_per_core_load(state_.per_core_times, s_.system);
      loads_sampled_ = true;
    }
    return loads_;
  }
  void sample_candidates(std::vector<RestraintCandidate>& restraint);
  void claim_failed(const ControlError& error, const ProcessSnapshotEntry& row,
                    const std::string& path, std::string_view action,
                    AdaptiveEngineOutcome& outcome);
  void apply_plans(const std::vector<RestraintPlan>& plans, AdaptiveEngineOutcome& outcome,
                   std::uint64_t& updated);
  // The focus step's request, or why its claims go instead.
  struct FocusPlan {
    std::optional<FocusPriorityRequest> request;
    // A view, not a copy: plan_focus fills it from string literals. It is empty when there is a
    // request.
    std::string_view release_reason;
  };
  FocusPlan plan_focus();
  void focus_step(const FocusPlan& plan, AdaptiveEngineOutcome& outcome);

  // The pass's steps, in the order run() takes them.
  void index_rows();
  void measure_foreground_tree(AdaptiveEngineOutcome& outcome);
  void collect_candidates();
  void decide_pressure(AdaptiveEngineOutcome& outcome);
  void add_memory_target(const ProcessSnapshotEntry& row, const std::string& path,
                         std::optional<std::uint8_t> level, bool focus, bool visible);
  void plan_memory_priorities();
  void plan_restraint();
  void plan_zones();
  void place_processors(AdaptiveEngineOutcome& outcome);
  void apply_memory_priorities(AdaptiveEngineOutcome& outcome);
  void release_what_is_no_longer_restrained();
  void apply_restraint(AdaptiveEngineOutcome& outcome);
  void finish(AdaptiveEngineOutcome& outcome);

  AdaptiveEngineState& state_;
  const AdaptiveEngineInput& input_;
  AdaptiveEngineServices& s_;
  const AdaptiveEngineProcessSettings& settings_;
  const std::vector<ProcessSnapshotEntry>& rows_;
  const VisibleWindowTarget& target_;
  std::uint32_t own_session_;
  Instant now_;

  std::map<std::uint32_t, std::optional<std::string>> paths_;
  std::map<std::uint32_t, const ProcessSnapshotEntry*> by_pid_;
  std::set<std::uint32_t> tree_pids_;
  // The foreground tree as process id and creation time, with the same ids in tree_pids_.
  // index_rows admits only processes present in by_pid_, which is why later steps may call
  // by_pid_.at() for a member.
  ProcessInstanceList tree_;
  std::set<std::uint32_t> visible_;
  std::map<std::uint32_t, Candidate> candidates_;
  std::optional<double> foreground_load_;
  std::optional<std::vector<float>> loads_;
  bool loads_sampled_ = false;
  bool launch_ = false;
  bool launch_boost_ = false;
  bool restraint_active_ = false;
  FailureSummary summary_;
  std::set<std::string> suppressed_;

  // What one step finds for the next.
  std::optional<std::string> foreground_name_;
  bool foreground_custom_ = false;
  bool tree_unchanged_ = false;
  bool any_feature_ = false;
  bool over_threshold_ = false;
  bool limit_active_ = false;
  bool memory_on_ = false;
  std::vector<MemoryPriorityCandidate> memory_targets_;
  std::vector<RestraintPlan> plans_;
  std::vector<CpuAllocationTarget> limit_targets_;
  std::vector<RestraintCandidate> restraint_set_;
  ZoneStatus zone_;
  CpuAllocationZones zones_;
  std::optional<ZoneMasks> masks_;
  // Set only once masks exist and both zones have targets. place_processors relies on this when it
  // dereferences masks_.
  bool zones_asked_ = false;
  PlannerResult placed_;
  FocusPlan focus_;
};

// The foreground process counts as visible, but the rest of its tree does not, even if it owns a
// visible window. The order of the tests decides this, and tree_pids_ must be filled before the
// first call.
bool Evaluation::in_visible_tier(const ProcessSnapshotEntry& row) {
  if (input_.foreground_pid && row.pid == *input_.foreground_pid) return true;
  if (tree_pids_.count(row.pid)) return false;
  if (target_.pids && target_.pids->count(row.pid)) return true;
  if (target_.paths.empty()) return false;
  if (!row.image_path) {
    // Only a process named like a visible-window executable is worth a path query.
    const bool named = std::any_of(target_.paths.begin(), target_.paths.end(),
                                   [&](const platform::NativePath& path) {
                                     return ascii_iequals(executable_name_of(path.text), row.name);
                                   });
    if (!named) return false;
  }
  const auto& path = cached_path(row);
  return path && target_includes_process(s_.control.paths, target_, row.pid, *path);
}

// Adds up the processor time of the whole foreground tree and compares it with the previous pass.
// One unreadable member spoils the measurement, because a partial sum would be compared with a
// full one.
void Evaluation::measure_foreground() {
  std::uint64_t total = 0;
  bool readable = !tree_.empty();
  for (const auto& [pid, creation] : tree_) {
    if (!readable) break;
    auto handle =
        s_.control.processes.open_process(pid, platform::process_access::kQueryLimitedInformation);
    if (!handle) {
      readable = false;
      break;
    }
    const auto times = s_.control.processes.times(**handle);
    // A different creation time means the process id now belongs to another process, whose time
    // must not be added to this tree.
    if (!times || times->creation != creation) {
      readable = false;
      break;
    }
    total = saturating_add(total, saturating_add(times->kernel, times->user));
  }
  if (!readable) {
    // Without a complete sum the old baseline goes as well. The next readable pass then only
    // stores a new one, and a load is known again the pass after.
    state_.foreground_load.reset();
    return;
  }
  const auto& stored = state_.foreground_load;
  // A load needs the same tree as before and a total that has not fallen; otherwise the difference
  // would mix different processes.
  if (stored && stored->tree == tree_ && total >= stored->total_cpu) {
    const std::int64_t elapsed = ticks_between(stored->measured_at, now_);
    if (elapsed >= 1) {
      const std::uint32_t count = std::max<std::uint32_t>(1, s_.system.logical_processor_count());
      // The load is a share of the whole machine. On 4 processors, 1 s is 10,000,000 ticks; a
      // total that grew by 20,000,000 gives 20,000,000 / (10,000,000 * 4) * 100 = 50 percent.
      const double load = static_cast<double>(total - stored->total_cpu) /
                          (static_cast<double>(elapsed) * count) * 100.0;
      foreground_load_ = std::min(load, 100.0);
    }
  }
  // Stored even when no load came out, since this is the baseline the next pass measures from.
  state_.foreground_load = ForegroundLoadMeasurement{tree_, total, now_};
}

// Decides which processes the engine may lower at all. The critical mark must be a plain no, so a
// process whose mark could not be settled is left alone, and so is one whose session cannot be
// read unless other sessions are allowed.
bool Evaluation::is_step6_candidate(const ProcessSnapshotEntry& row) {
  if (row.critical != kMarkNo || !row.can_set_information) return false;
  if (row.pid == 0 || row.pid == s_.control.own_process_id) return false;
  if (input_.running_app_pids.count(row.pid) || is_default_excluded_process(row.name)) return false;
  if (input_.foreground_pid && row.pid == *input_.foreground_pid) return false;
  if (tree_pids_.count(row.pid)) return false;
  if (!input_.allow_cross_session) {
    const auto session = row.session_id ? platform::OsResult<std::uint32_t>(*row.session_id)
                                        : s_.control.processes.session_id(row.pid);
    if (!session || *session != own_session_) return false;
  }
  return true;
}

// Apart from the gate's marks, which the focus step counts as refusals.
bool Evaluation::tree_row_eligible(const ProcessSnapshotEntry& row) {
  return input_.running_app_pids.count(row.pid) == 0 &&
         is_adaptive_candidate(s_.control.processes, row.pid, row.name, s_.control.own_process_id,
                               own_session_);
}

// Measures each candidate's load since its last sample and moves it through three states: not
// flagged, flagged but not applied, and applied. It gathers those that qualify for restraint;
// plan_restraint then chooses among them and sets applied, which this method reads on the next
// pass.
void Evaluation::sample_candidates(std::vector<RestraintCandidate>& restraint) {
  // A process that is no longer a candidate loses its history, so if it returns it is measured
  // from the start. erase gives the next valid iterator, which keeps the loop going.
  for (auto it = state_.load_samples.begin(); it != state_.load_samples.end();) {
    it = candidates_.count(it->first) ? std::next(it) : state_.load_samples.erase(it);
  }
  const double b = std::min<double>(settings_.background_app_cpu_threshold_percent, 100);
  // The recovery threshold is held to the restraint threshold, or one load could ask for restraint
  // and recovery at once. With b = 20 and a setting of 30, r becomes 20.
  const double r = std::min<double>(b, settings_.cpu_recovery_threshold_percent);
  const auto restraint_time = std::chrono::seconds(settings_.cpu_restraint_time_seconds);
  const auto recovery_time = std::chrono::seconds(settings_.cpu_recovery_time_seconds);
  platform::Processes& processes = s_.control.processes;
  for (const auto& [pid, candidate] : candidates_) {
    const auto& path = cached_path(*candidate.row);
    if (!path || custom_rule_matches(*path)) continue;
    auto handle = processes.open_process(pid, platform::process_access::kQueryLimitedInformation);
    if (!handle) continue;
    // The path is read again through the open handle, because the id may have passed to another
    // program since the snapshot. Times read from the same handle then belong to the program that
    // was checked.
    const auto present = processes.image_path(**handle);
    if (!present || !process_paths_match(s_.control.paths, present->text, *path)) continue;
    const auto times = processes.times(**handle);
    if (!times) continue;
    const std::uint64_t total = saturating_add(times->kernel, times->user);

    // The same id with another creation time or path is a new process. Its old total and flags are
    // dropped so that it does not inherit restraint.
    auto found = state_.load_samples.find(pid);
    if (found != state_.load_samples.end() &&
        (found->second.creation_time != times->creation ||
         !process_paths_match(s_.control.paths, found->second.executable_path, *path))) {
      state_.load_samples.erase(found);
      found = state_.load_samples.end();
    }
    if (found == state_.load_samples.end()) {
      ProcessLoadSample fresh;
      fresh.name = candidate.row->name;
      fresh.executable_path = *path;
      fresh.creation_time = times->creation;
      found = state_.load_samples.emplace(pid, std::move(fresh)).first;
    }
    ProcessLoadSample& sample = found->second;
    // The previous values must be taken before the sample is overwritten below, or the difference
    // would be zero.
    const std::optional<Instant> previous_at = sample.sampled_at;
    const std::uint64_t previous_total = sample.total_cpu;
    sample.total_cpu = total;
    sample.sampled_at = now_;
    const std::int64_t elapsed = previous_at ? ticks_between(*previous_at, now_) : 0;
    // The first sample, no time passed, or a total that went down gives no load. The process is
    // then not offered for restraint in this pass, but the stored total serves the next one.
    if (!previous_at || elapsed < 1 || total < previous_total) {
      sample.load_tenths.reset();
      continue;
    }
    // Unlike the foreground load, this is not divided by the processor count: 100 means one
    // processor fully used. 5,000,000 ticks of work in 10,000,000 gives 50, and two busy
    // processors would give 200 and are capped at 100.
    const double load = std::min(
        static_cast<double>(total - previous_total) / static_cast<double>(elapsed) * 100.0, 100.0);
    sample.load_tenths = tenths_of(load);

    const bool limit = settings_.limit_background_processors_enabled && candidate.background;
    // Puts the process back to unrestrained. For limit, 2 stands for not restrained, 1 for
    // restrained with fewer processors and 0 for restrained without that limit.
    auto release = [&] {
      sample.flagged = false;
      sample.applied = false;
      sample.above_since.reset();
      sample.restrained_since.reset();
      sample.recovering_since.reset();
      sample.limit = 2;
    };
    bool is_candidate = false;
    bool candidate_limit = limit;
    // At or over the threshold the process qualifies at once, and any recovery under way starts
    // over. restrained_since is set only when the flag goes up, so a later peak does not extend
    // the minimum restraint time.
    if (load >= b) {
      sample.recovering_since.reset();
      if (!sample.above_since) sample.above_since = now_;
      if (!sample.flagged) {
        sample.flagged = true;
        sample.restrained_since = now_;
      }
      is_candidate = true;
    } else if (!sample.flagged) {
      sample.above_since.reset();
      sample.recovering_since.reset();
    } else if (!sample.applied) {
      // Flagged earlier but not restrained, as when the maximum number of apps left it out. There
      // is nothing to recover from, so it goes back without waiting.
      release();
    } else if (load > r || !sample.restrained_since ||
               now_ - *sample.restrained_since < restraint_time) {
      // Still above the recovery threshold, or restrained for less than the minimum time: it stays
      // restrained and the recovery clock is cleared, so the quiet time must be unbroken.
      sample.recovering_since.reset();
      is_candidate = true;
    } else {
      // With b = 20, r = 10, 5 s of restraint and 3 s of recovery: a load of 8 seen 6 s after
      // restraint began starts the recovery clock, and the process is released once 3 s have
      // passed with the load still at or below 10.
      if (!sample.recovering_since) sample.recovering_since = now_;
      if (now_ - *sample.recovering_since >= recovery_time) {
        release();
      } else {
        is_candidate = true;
        // While it recovers, a process gets its processors back first; the rest of the restraint
        // lasts until the recovery time is over.
        candidate_limit = false;
      }
    }
    if (is_candidate) {
      restraint.push_back(make_restraint_candidate(sample.name, pid, sample.load_tenths,
                                                   sample.applied, candidate_limit,
                                                   candidate.background));
    }
  }
}

// An exited process or a refusal is skipped (a refusal for good); anything else counts against
// the executable.
void Evaluation::claim_failed(const ControlError& error, const ProcessSnapshotEntry& row,
                              const std::string& path, std::string_view action,
                              AdaptiveEngineOutcome& outcome) {
  // An exited process leaves no mark against its executable, so a program that often ends early
  // does not drift towards suppression. Of the three branches, only the last enters the pass's
  // failure summary.
  if (error.exited()) {
    ++outcome.skipped;
  } else if (error.kind == ControlError::Kind::AccessDenied) {
    track_process_name(state_.failures, path);
    record_action_for_pid(s_.log, kAdaptiveFeature, row.pid, row.name, ActionResult::Skip,
                          error.text());
    ++outcome.skipped;
  } else {
    record_control_failure(state_.failures, path, error);
    record_adaptive_engine_failure(summary_, action, row.pid, row.name, error.text(), s_.log);
  }
}

// Tries efficiency and priority separately for each plan, so a failure of one does not keep the
// other from being applied. updated counts processes, not writes: one that gets both adds 1.
void Evaluation::apply_plans(const std::vector<RestraintPlan>& plans,
                             AdaptiveEngineOutcome& outcome, std::uint64_t& updated) {
  for (const RestraintPlan& plan : plans) {
    // at() and the dereferences here hold because plans are made only from candidates_, whose rows
    // have a creation time, and only once the cached path was found.
    const ProcessSnapshotEntry& row = *candidates_.at(plan.pid).row;
    const std::string& path = *cached_path(row);
    if (check_adaptive_engine_suppression(state_.failures, suppressed_, row.pid, row.name, path,
                                          s_.log)) {
      ++outcome.skipped;
      continue;
    }
    const ProcessTarget target{row.name, path, *row.creation_time, row.pid};
    bool written = false;
    if (plan.efficiency) {
      const PowerThrottlingRequest request{target, 0, kOwner};
      bool unreadable = false;
      const auto result = submit_automatic_power_throttling_claim(
          s_.control, s_.priority, request, input_.allow_cross_session, &unreadable);
      if (result) {
        written = *result == ApplyOutcome::Applied;
      } else if (unreadable && !result.error().exited() &&
                 result.error().kind != ControlError::Kind::AccessDenied) {
        // Nothing was written: where the state cannot be read (as where Windows lacks the
        // call) the process is passed over, not counted towards suppression.
        record_action_for_pid(s_.log, kAdaptiveFeature, row.pid, row.name, ActionResult::Skip,
                              "Cannot read original efficiency settings: " + result.error().text());
        ++outcome.skipped;
      } else {
        claim_failed(result.error(), row, path, "Apply Background Efficiency", outcome);
      }
    }
    if (plan.level) {
      const PriorityClassRequest request{target, *plan.level, plan.bound_mode, kOwner};
      const auto result = submit_automatic_priority_claim(s_.control, s_.priority, request,
                                                          input_.allow_cross_session);
      if (result) {
        // A class that is already right also proves the process can be controlled, so it clears
        // the failures, but nothing was written and it does not count as updated. NotNeeded proves
        // nothing and leaves the failures as they are.
        if (*result == ApplyOutcome::Applied || *result == ApplyOutcome::AlreadySet)
          clear_process_failures(state_.failures, path);
        if (*result == ApplyOutcome::Applied) written = true;
        if (*result == ApplyOutcome::NotNeeded) ++outcome.skipped;
      } else {
        claim_failed(result.error(), row, path, "Apply priority", outcome);
      }
    }
    if (written) ++updated;
  }
}

// Works out whom the focus step should favour and how, without applying anything. It is separate
// from focus_step because the paths it picks are needed earlier, when the failure counts are
// trimmed.
Evaluation::FocusPlan Evaluation::plan_focus() {
  if (!input_.foreground_pid) return {std::nullopt, "foreground app is unknown"};
  const std::uint32_t foreground = *input_.foreground_pid;
  std::optional<FocusPriorityDecision> decision;
  // Both flags have to be tested: a launch boost switches restraint_active_ off, so the boost
  // would otherwise leave the foreground without a decision.
  if (settings_.process_priority_enabled && (restraint_active_ || launch_boost_)) {
    decision = focus_priority_decision(settings_, visible_.count(foreground) != 0);
    if (launch_boost_ && settings_.process_priority_foreground_detection_enabled) {
      // Whatever class the settings name, a launching app gets Above Normal.
      decision = FocusPriorityDecision{
          PriorityClassIndex::AboveNormal,
          bound_mode_of(settings_.process_priority_preserve_foreground, true)};
    }
  }
  if (input_.running_app_pids.count(foreground) || !decision)
    return {std::nullopt, "focus process priority disabled or blocked"};

  FocusPriorityRequest request;
  if (auto row = by_pid_.find(foreground); row != by_pid_.end())
    request.foreground_name = row->second->name;
  request.foreground_pid = foreground;
  request.priority_class = decision->priority_class;
  request.bound_mode = decision->bound_mode;
  // A launching app is favoured at once, since waiting for the focus to settle would use up part
  // of the short launch.
  request.stability_delay_ms = launch_boost_ ? 0 : kFocusStabilityDelayMs;
  for (const auto& [pid, creation] : tree_) {
    const ProcessSnapshotEntry& tree_row = *by_pid_.at(pid);
    if (!tree_row_eligible(tree_row)) continue;
    const auto& path = cached_path(tree_row);
    if (!path || custom_rule_matches(*path)) continue;
    // A row refused by its marks is noted in state_.refusals instead of being dropped silently;
    // finish reports what was noted during the pass.
    if (const auto refused = snapshot_row_refusal(tree_row)) {
      state_.refusals.refuse(tree_row, *path,
                             gate_row_refusal(s_.control.processes, tree_row, *refused));
      continue;
    }
    request.candidates.push_back({tree_row.name, *path, creation, pid});
  }
  return {std::move(request), {}};
}

// A plan without a request still has work to do: the focus claims of earlier passes are released,
// with the plan's reason.
void Evaluation::focus_step(const FocusPlan& plan, AdaptiveEngineOutcome& outcome) {
  FocusServices focus{s_.control, s_.priority, s_.clock, s_.log};
  if (!plan.request) {
    if (auto released = release_focus_process_priority(focus, state_.focus, state_.failures, true,
                                                       plan.release_reason))
      merge_failure_summary(summary_, *released);
    return;
  }
  const FocusPriorityOutcome result = apply_focus_process_priority(
      focus, state_.focus, state_.failures, *plan.request, input_.allow_cross_session);
  outcome.skipped += result.skipped;
  outcome.newly_suppressed.insert(result.newly_suppressed.begin(), result.newly_suppressed.end());
  if (result.failures) merge_failure_summary(summary_, *result.failures);
}

AdaptiveEngineOutcome Evaluation::run() {
  AdaptiveEngineOutcome outcome;
  state_.refusals.begin();
  outcome.active = true;
  outcome.process_count = rows_.size();
  // The order matters. The zones use the load samples and choices of plan_restraint, placement
  // needs the targets of both, and the release step fills focus_, which focus_step reads.
  // Releasing before apply_restraint means outdated claims are gone when new ones are filed.
  index_rows();
  measure_foreground_tree(outcome);
  collect_candidates();
  decide_pressure(outcome);
  plan_memory_priorities();
  plan_restraint();
  plan_zones();
  place_processors(outcome);
  apply_memory_priorities(outcome);
  release_what_is_no_longer_restrained();
  apply_restraint(outcome);
  focus_step(focus_, outcome);
  finish(outcome);
  return outcome;
}

// The rows by process id, the foreground tree and the visible-window tier.
void Evaluation::index_rows() {
  for (const ProcessSnapshotEntry& row : rows_) {
    by_pid_[row.pid] = &row;
    // Paths the snapshot already holds fill the cache, so cached_path opens no process for them.
    if (row.image_path) paths_[row.pid] = row.image_path->text;
  }
  if (input_.foreground_pid) {
    if (auto row = by_pid_.find(*input_.foreground_pid); row != by_pid_.end()) {
      foreground_name_ = row->second->name;
      const auto& path = cached_path(*row->second);
      foreground_custom_ = path && custom_rule_matches(*path);
    }
  }
  for (const auto& [pid, creation] : *input_.observations.foreground_process_tree(rows_)) {
    // The observed tree may name processes this snapshot does not have. Leaving them out keeps the
    // by_pid_ lookups of later steps valid.
    if (!by_pid_.count(pid)) continue;
    tree_.emplace_back(pid, creation);
    tree_pids_.insert(pid);
  }
  // Has to come after the loop above, since in_visible_tier asks whether a row is in the tree.
  for (const ProcessSnapshotEntry& row : rows_)
    if (in_visible_tier(row)) visible_.insert(row.pid);
}

// The foreground tree's load; a new tree or new settings start the choices afresh.
void Evaluation::measure_foreground_tree(AdaptiveEngineOutcome& outcome) {
  measure_foreground();
  if (foreground_load_) outcome.foreground_load_tenths = tenths_of(*foreground_load_);
  // Compared before the stored tree is replaced below. plan_zones needs the answer, as it waits
  // for a tree that has stayed the same since the last pass.
  tree_unchanged_ = tree_ == state_.foreground_tree;
  if (!state_.settings_copy || !(*state_.settings_copy == settings_) || !tree_unchanged_) {
    state_.selections = {};
    state_.settings_copy = settings_;
    state_.foreground_tree = tree_;
  }
}

// The processes the engine may restrain.
void Evaluation::collect_candidates() {
  for (const ProcessSnapshotEntry& row : rows_) {
    // Claims identify a process by its creation time as well as its id, so a row without one
    // cannot be claimed and is left out here.
    if (!is_step6_candidate(row) || !row.creation_time) continue;
    candidates_[row.pid] = {&row, visible_.count(row.pid) == 0};
  }
}

// Whether the machine is under pressure, and whether a launch is being boosted.
void Evaluation::decide_pressure(AdaptiveEngineOutcome& outcome) {
  any_feature_ = settings_.cpu_pressure_restraint_enabled ||
                           settings_.limit_background_processors_enabled ||
                           settings_.dynamic_resource_zones_enabled;
  if (input_.foreground_pid && foreground_name_ && !foreground_custom_ &&
      input_.running_app_pids.count(*input_.foreground_pid) == 0) {
    // at() cannot fail here: foreground_name_ is set only when the foreground process has a row.
    const auto& row = *by_pid_.at(*input_.foreground_pid);
    launch_ = is_adaptive_candidate(s_.control.processes, row.pid, row.name,
                                    s_.control.own_process_id, own_session_) &&
              process_started_recently(s_.control.processes, row.pid, s_.clock.wall_now());
  }
  launch_boost_ =
      launch_ && settings_.process_priority_enabled && settings_.cpu_pressure_restraint_enabled;
  const double t = std::min<double>(settings_.foreground_or_system_cpu_threshold_percent, 100);
  // Either load is enough, and one that could not be measured simply does not count.
  auto over = [&](double threshold) {
    return (foreground_load_ && *foreground_load_ >= threshold) ||
           (input_.system_load_percent && *input_.system_load_percent >= threshold);
  };
  over_threshold_ = over(t);

  // Pressure starts at the threshold and ends 5 points lower, so a load hovering around it does
  // not switch restraint on and off. With a threshold of 70 it starts at 70 and lasts until the
  // measured loads are below 65. If neither load can be measured, the current state stays.
  if (any_feature_ && over_threshold_) {
    state_.pressure = true;
  } else if (state_.pressure) {
    const bool measurable = foreground_load_ || input_.system_load_percent;
    state_.pressure = !measurable || over(std::max(t - 5.0, 0.0));
  }
  restraint_active_ = state_.pressure && settings_.cpu_pressure_restraint_enabled && !launch_boost_;
  // This tests launch_ rather than launch_boost_: processors are not limited during a launch even
  // when the settings give the launching app no boost.
  limit_active_ =
      state_.pressure && settings_.limit_background_processors_enabled && !launch_;
  outcome.launch_boost = launch_boost_;
  outcome.restraint_active = restraint_active_;
}

void Evaluation::add_memory_target(const ProcessSnapshotEntry& row, const std::string& path,
                                   std::optional<std::uint8_t> level, bool focus, bool visible) {
  // No level stands for the Default setting, which makes no claim. The process is then missing
  // from the list handed to the memory step.
  if (!level || !row.creation_time) return;
  MemoryPriorityCandidate target;
  target.name = row.name;
  target.executable_path = path;
  target.creation_time = *row.creation_time;
  target.pid = row.pid;
  // The memory step files its claims under this key; without it every target would share one.
  target.key = ProcessClaimKey{process_path_key(path), *row.creation_time, row.pid};
  target.observed = observed_instance(row);
  target.in_focus = focus;
  target.in_visible_window = visible;
  target.preserve_foreground_priority = settings_.memory_priority_preserve_foreground;
  target.preserve_visible_window_priority = settings_.memory_priority_preserve_visible_window;
  target.preserve_background_priority = settings_.memory_priority_preserve_background;
  target.memory_priority = *level;
  memory_targets_.push_back(std::move(target));
}

// The foreground tree's memory priority, with or without pressure.
void Evaluation::plan_memory_priorities() {
  memory_on_ =
      settings_.cpu_pressure_restraint_enabled && settings_.memory_priority_enabled;
  if (memory_on_) {
    for (const auto& [pid, creation] : tree_) {
      const ProcessSnapshotEntry& row = *by_pid_.at(pid);
      if (!tree_row_eligible(row)) continue;
      const auto& path = cached_path(row);
      if (!path || custom_rule_matches(*path)) continue;
      // Within the tree only the foreground process itself can be visible. With foreground
      // detection off and visible-window detection on, it gets the visible-window level and its
      // children the background level.
      const bool visible =
          visible_.count(pid) && settings_.memory_priority_visible_window_detection_enabled;
      if (settings_.memory_priority_foreground_detection_enabled) {
        add_memory_target(row, *path, memory_level(settings_.focus_process_memory_priority), true,
                      false);
      } else if (visible) {
        add_memory_target(row, *path, memory_level(settings_.visible_window_memory_priority), false,
                      true);
      } else {
        add_memory_target(row, *path, memory_level(settings_.background_memory_priority), false, false);
      }
    }
  }
}

// Restraint, only under pressure and outside a launch boost: what each candidate is lowered to,
// which candidates are restrained, and which background ones are held to fewer processors.
void Evaluation::plan_restraint() {
  // Load history is dropped along with pressure, so the next period of pressure starts measuring
  // afresh. plans_ stays empty, which makes the release step give back the priority and efficiency
  // claims.
  if (!state_.pressure || launch_boost_) {
    state_.load_samples.clear();
    state_.selections = {};
  } else {
    if (restraint_active_) {
      const bool efficiency_on =
          settings_.background_efficiency_enabled && input_.background_efficiency_feature;
      // This covers the candidates whatever their own load; the sampling further down decides only
      // on memory priority, processor limits and zones.
      for (const auto& [pid, candidate] : candidates_) {
        const auto& path = cached_path(*candidate.row);
        if (!path || custom_rule_matches(*path)) continue;
        RestraintPlan plan;
        plan.pid = pid;
        // A visible process is treated as visible only if detection is on. Otherwise it follows
        // the background settings, including the rule that it may only be lowered.
        const bool vw =
            !candidate.background && settings_.process_priority_visible_window_detection_enabled;
        plan.bound_mode = bound_mode_of(vw ? settings_.process_priority_preserve_visible_window
                                           : settings_.process_priority_preserve_background,
                                        vw);
        if (settings_.process_priority_enabled) {
          plan.level = priority_class_index_from_setting(vw ? settings_.visible_window_priority
                                                            : settings_.background_priority);
        }
        // A visible process follows its own efficiency setting only when the override is on, and
        // the background setting otherwise. efficiency_on applies to both cases.
        plan.efficiency =
            efficiency_on && (vw && settings_.visible_window_background_efficiency_override_enabled
                                  ? settings_.visible_window_background_efficiency_mode
                                  : settings_.background_efficiency_mode);
        if (plan.level || plan.efficiency) plans_.push_back(plan);
      }
    }
    std::vector<RestraintCandidate> restraint;
    sample_candidates(restraint);
    restraint_set_ =
        select_restraint_candidates(std::move(restraint), settings_.maximum_restrained_apps);
    std::set<std::uint32_t> chosen;
    for (const RestraintCandidate& c : restraint_set_)
      chosen.insert(c.pid);
    for (auto& [pid, sample] : state_.load_samples) {
      // A flagged process that was not chosen loses applied. On the next pass a load under the
      // threshold releases it at once: flagged at 25 with a threshold of 20 but not chosen, it is
      // freed at 15 without a recovery time.
      if (sample.flagged && !chosen.count(pid)) {
        sample.applied = false;
        sample.limit = 2;
      }
    }
    std::optional<ProcessorMaskChoice> limit_mask;
    for (const RestraintCandidate& c : restraint_set_) {
      ProcessLoadSample& sample = state_.load_samples.at(c.pid);
      sample.applied = true;
      sample.limit = c.limit ? 1 : 0;
      const ProcessSnapshotEntry& row = *candidates_.at(c.pid).row;
      const auto& path = cached_path(row);
      if (!path) continue;
      if (memory_on_) {
        const bool vw = !c.background && settings_.memory_priority_visible_window_detection_enabled;
        add_memory_target(row, *path,
                      memory_level(vw ? settings_.visible_window_memory_priority
                                      : settings_.background_memory_priority),
                      false, vw);
      }
      // Fewer processors go only to a background process without an allocation rule, while the
      // limit is in force, and not to one already recovering, for which c.limit is false.
      if (!c.background || allocation_rule_covers(*path) || !limit_active_ || !c.limit) continue;
      // The mask is built for the first process that needs it and shared by the rest, so the
      // limited processes are held to the same processors and a pass without any skips the work.
      if (!limit_mask) {
        const std::vector<LogicalProcessor> processors = list_logical_processors(s_.system);
        // Loads per core matter only to the least-used selections; the others are spared the
        // sample.
        const bool least =
            settings_.background_processor_selection == ProcessorSelection::LeastUsed ||
            settings_.background_processor_selection ==
                ProcessorSelection::LeastUsedPerformanceCores ||
            settings_.background_processor_selection ==
                ProcessorSelection::LeastUsedEfficiencyCores;
        limit_mask =
            build_processor_mask(state_.selections, settings_.background_processor_selection,
                                 settings_.specific_processors, settings_.processor_limit_percent,
                                 SelectionSlot::LimitBackgroundProcessors, processors,
                                 least ? per_core_loads() : std::nullopt, now_);
      }
      if (!limit_mask->usable) continue;
      limit_targets_.push_back({row.name, *path, limit_mask->mask, *row.creation_time, row.pid,
                               settings_.cpu_allocation_method});
    }
  }
}

// The dynamic resource zones: the foreground tree and the busy background apart.
void Evaluation::plan_zones() {
  zone_ = initial_zone_status(settings_.dynamic_resource_zones_enabled, launch_);
  // The zones follow the threshold itself, not the pressure flag with its 5-point margin. At a
  // threshold of 70 and a load that has dropped to 67, restraint goes on but no zones are asked
  // for.
  const bool zones_apply = any_feature_ && over_threshold_ && settings_.dynamic_resource_zones_enabled &&
                           !launch_ && tree_unchanged_ && foreground_load_.has_value();
  if (zones_apply) {
    masks_ = zone_processor_masks(
        settings_.dynamic_resource_zone_settings, state_.selections, s_.system,
        [this] { return per_core_loads(); }, now_);
    if (!masks_) {
      zone_ = {ZoneState::Unavailable, "zone_unavailable"};
    } else {
      // Loads are kept in tenths, so a threshold of 20 percent becomes 200 and a load of 199 is
      // left out. This drops processes that are still restrained but no longer busy.
      const double floor = settings_.background_app_cpu_threshold_percent * 10.0;
      for (const RestraintCandidate& c : restraint_set_) {
        if (!c.background) continue;
        const ProcessSnapshotEntry& row = *candidates_.at(c.pid).row;
        const auto& path = cached_path(row);
        const auto& load = state_.load_samples.at(c.pid).load_tenths;
        if (!path || allocation_rule_covers(*path) || !load || *load == 0 || *load < floor)
          continue;
        zones_.background.push_back({row.name, *path, masks_->background, *row.creation_time, row.pid,
                                    CpuAllocationMethod::CpuSetsSoft});
      }
      // Without busy background processes there is nothing to keep apart, so the foreground is not
      // confined either and the initial zone status stands.
      if (!zones_.background.empty()) {
        for (const auto& [pid, creation] : tree_) {
          const ProcessSnapshotEntry& row = *by_pid_.at(pid);
          if (!tree_row_eligible(row)) continue;
          const auto& path = cached_path(row);
          if (!path || custom_rule_matches(*path) || allocation_rule_covers(*path)) continue;
          zones_.foreground.push_back({row.name, *path, masks_->foreground, creation, pid,
                                      CpuAllocationMethod::CpuSetsSoft});
        }
        const bool foreground_placed =
            input_.foreground_pid && std::any_of(zones_.foreground.begin(), zones_.foreground.end(),
                                                 [&](const CpuAllocationTarget& t) {
                                                   return t.process_id == *input_.foreground_pid;
                                                 });
        // If the foreground process itself cannot be placed, its children are not placed alone.
        // The empty list then leaves zones_asked_ false, so the background is not confined to its
        // zone either.
        if (input_.foreground_pid && !foreground_placed) zones_.foreground.clear();
        if (zones_.foreground.empty()) {
          zone_ = {ZoneState::ForegroundUnavailable, "zone_foreground_unavailable"};
        } else {
          zone_.state = ZoneState::Applying;
          zones_asked_ = true;
        }
      }
    }
  }
}

// Placement, also when nothing is targeted, so earlier placements come back.
void Evaluation::place_processors(AdaptiveEngineOutcome& outcome) {
  CpuAllocationContext allocation{s_.control, s_.system, now_};
  CpuAllocationPlan plan;
  plan.owner = kOwner;
  plan.targets = limit_targets_;
  // A null pointer tells the planner that no zones are wanted. zones_ may hold background entries
  // even then, so it must not be passed without the flag.
  plan.zones = zones_asked_ ? &zones_ : nullptr;
  plan.scanned_processes = rows_.size();
  plan.active_status_text = std::string(kAllocationText);
  plan.allow_cross_session = input_.allow_cross_session;
  placed_ =
      plan_cpu_allocation(allocation, state_.planner, s_.cpu_allocation, plan, s_.log);
  if (zones_asked_) {
    zone_ = zone_status_after_planner(placed_, state_.planner, now_);
    if (placed_.zones_in_effect) outcome.zone_details = zone_placement_summary(placed_, *masks_);
    outcome.foreground_zone_processes = placed_.foreground_zone_held;
    outcome.background_zone_processes = placed_.background_zone_held;
    // Counts the set bits of the mask, one for each processor: 0xF0 gives 4.
    outcome.foreground_zone_processors = static_cast<std::uint32_t>(std::popcount(masks_->foreground));
    outcome.background_zone_processors = static_cast<std::uint32_t>(std::popcount(masks_->background));
  }
  outcome.limited_processes = placed_.rule_targets_held;
  // Has to follow the block above, since a failed action overrides whatever zone status was found,
  // including when no zones were asked for in this pass.
  if (placed_.status.failed_actions != 0 && settings_.dynamic_resource_zones_enabled)
    zone_ = {ZoneState::Retry, "zone_retry"};
  outcome.newly_suppressed.insert(placed_.status.suppressed_executables.begin(),
                                  placed_.status.suppressed_executables.end());
  merge_failure_summary(summary_, {placed_.status.first_failure, placed_.status.failed_actions});
}

// The memory priorities planned.
void Evaluation::apply_memory_priorities(AdaptiveEngineOutcome& outcome) {
  if (s_.memory) {
    // Called with an empty list too, so that priorities set by earlier passes can be taken back;
    // the full release makes the same call with no targets.
    const AdaptiveMemoryReport memory =
        s_.memory->apply_memory_priority_targets(memory_targets_, s_.log);
    merge_failure_summary(summary_, memory.failures);
    outcome.newly_suppressed.insert(memory.newly_suppressed.begin(), memory.newly_suppressed.end());
  }
}

// What is no longer restrained goes back first.
void Evaluation::release_what_is_no_longer_restrained() {
  // Collects what stays. Claims are kept by process key, failure counts by path, so the count of
  // an executable carries over from one of its processes to the next.
  std::set<std::string> kept_paths;
  std::set<ProcessClaimKey> priority_keep;
  std::set<ProcessClaimKey> efficiency_keep;
  for (const RestraintPlan& p : plans_) {
    const ProcessSnapshotEntry& row = *candidates_.at(p.pid).row;
    const std::string& path = *cached_path(row);
    kept_paths.insert(normalize_process_path(path));
    const ProcessClaimKey key = process_claim_key({row.name, path, *row.creation_time, row.pid});
    // The two kinds of claim are kept separately: a plan that still has a level but no longer asks
    // for efficiency keeps the first and loses the second.
    if (p.level) priority_keep.insert(key);
    if (p.efficiency) efficiency_keep.insert(key);
  }
  if (input_.foreground_pid) {
    if (auto row = by_pid_.find(*input_.foreground_pid); row != by_pid_.end()) {
      if (const auto& path = cached_path(*row->second))
        kept_paths.insert(normalize_process_path(*path));
    }
  }
  // The foreground app's other processes keep their counts too, or a child that keeps failing
  // would never reach the threshold.
  focus_ = plan_focus();
  if (focus_.request) {
    for (const FocusCandidate& candidate : focus_.request->candidates)
      kept_paths.insert(normalize_process_path(candidate.executable_path));
  }
  // Must wait until kept_paths is complete, including the focus candidates, because counts for
  // other paths are dropped here.
  retain_failure_counts(state_.failures, kept_paths);
  record_restore_batch(
      state_.failures,
      release_priority_claims_of_owner(s_.control, s_.priority, kOwner, priority_keep, now_), s_.log,
      kNoLongerNeeded, "process priority", summary_);
  record_restore_batch(
      state_.failures,
      release_adaptive_engine_power_throttling_claims(s_.control, s_.priority, efficiency_keep, now_),
      s_.log, kNoLongerNeeded, "Background Efficiency", summary_);
}

// The restraint planned, said at most every 30 s.
void Evaluation::apply_restraint(AdaptiveEngineOutcome& outcome) {
  std::uint64_t updated = 0;
  apply_plans(plans_, outcome, updated);
  // The time is stored only when a line is written, and the updates in between are not added up.
  // After a line at 0 s, updates at 10 s bring none, and one at 31 s brings a line with its own
  // count.
  if (updated != 0 &&
      (!state_.last_limits_message || now_ - *state_.last_limits_message >= kLimitsLinePeriod)) {
    record_action_without_pid(s_.log, kAdaptiveFeature, "", ActionResult::Apply,
                              background_limits_message(updated));
    state_.last_limits_message = now_;
  }
}

// What the pass did, for the status and the log.
void Evaluation::finish(AdaptiveEngineOutcome& outcome) {
  outcome.status = "Adaptive Engine active.";
  const std::vector<std::string> held = owner_held_process_list(s_.priority, kOwner);
  outcome.restrained_names.insert(held.begin(), held.end());
  // A process can have a priority or efficiency claim and a placement at once, so adding the two
  // would count it twice. The larger is reported: 5 with claims and 3 placed gives 5.
  outcome.restrained_count = std::max<std::uint64_t>(
      owner_held_process_keys(s_.priority, kOwner).size(), placed_.status.applied_processes);
  outcome.zone_key = zone_.key;
  outcome.zone_state = zone_.state;
  outcome.newly_suppressed.insert(suppressed_.begin(), suppressed_.end());
  outcome.failures = summary_;
  report_gate_refusals(state_.refusals, s_.log, ActionLogFeature::adaptive_engine,
                       outcome.skipped, outcome.refusal);
}

}  // namespace

// The first case that applies wins: foreground, then visible window, then background. With
// preserve on, the first two may only raise the class and the last may only lower it. A setting
// that names no class gives no decision, and plan_focus then releases the focus claims.
std::optional<FocusPriorityDecision> focus_priority_decision(
    const AdaptiveEngineProcessSettings& settings, bool visible) {
  if (!settings.process_priority_enabled) return std::nullopt;
  PriorityClass wanted;
  BoundMode mode;
  if (settings.process_priority_foreground_detection_enabled) {
    wanted = settings.focus_process_priority;
    mode = bound_mode_of(settings.process_priority_preserve_foreground, true);
  } else if (visible && settings.process_priority_visible_window_detection_enabled) {
    wanted = settings.visible_window_priority;
    mode = bound_mode_of(settings.process_priority_preserve_visible_window, true);
  } else {
    wanted = settings.background_priority;
    mode = bound_mode_of(settings.process_priority_preserve_background, false);
  }
  const auto index = priority_class_index_from_setting(wanted);
  if (!index) return std::nullopt;
  return FocusPriorityDecision{*index, mode};
}

// Gives back everything the engine holds and forgets its measurements. Failed restores are
// recorded in state.failures and counted in the result, so the caller can show that a retry is
// due.
AdaptiveReleaseResult release_adaptive_engine_claims(AdaptiveEngineState& state,
                                                     AdaptiveEngineServices& services,
                                                     std::string_view reason) {
  FailureSummary summary;
  FocusServices focus{services.control, services.priority, services.clock, services.log};
  if (auto released =
          release_focus_process_priority(focus, state.focus, state.failures, true, reason))
    merge_failure_summary(summary, *released);
  const Instant now = services.clock.now();
  record_restore_batch(
      state.failures,
      release_priority_claims_of_owner(services.control, services.priority, kOwner, {}, now),
      services.log, reason, "process priority", summary);
  record_restore_batch(
      state.failures,
      release_adaptive_engine_power_throttling_claims(services.control, services.priority, now),
      services.log, reason, "Background Efficiency", summary);

  // The planner's state is not cleared with the rest, because the call below needs it to know
  // which placements to return.
  state.focus.reset();
  state.foreground_load.reset();
  state.load_samples.clear();
  state.pressure = false;
  state.last_limits_message.reset();
  state.foreground_tree.clear();
  state.settings_copy.reset();
  state.selections = {};

  CpuAllocationContext allocation{services.control, services.system, now};
  // A plan with no targets and no zones asks the planner to return the earlier placements.
  CpuAllocationPlan plan;
  plan.owner = kOwner;
  plan.active_status_text = std::string(kReleaseText);
  // True whatever the current setting says, so a placement made while other sessions were allowed
  // can still be returned after that was switched off.
  plan.allow_cross_session = true;
  const PlannerResult placed =
      plan_cpu_allocation(allocation, state.planner, services.cpu_allocation, plan, services.log);

  AdaptiveReleaseResult result;
  std::uint64_t other_failures = placed.status.failed_actions;
  // The earliest failure supplies the message: focus, priority and efficiency first, then
  // placement, then memory.
  if (!summary.first_message) summary.first_message = placed.status.first_failure;
  if (services.memory) {
    const AdaptiveMemoryReport memory =
        services.memory->apply_memory_priority_targets({}, services.log);
    other_failures += memory.failed_restores;
    if (!summary.first_message) summary.first_message = memory.failures.first_message;
  }
  result.failed_restores = summary.count + other_failures;
  result.failures = summary;
  return result;
}

AdaptiveEngineOutcome evaluate_adaptive_engine(AdaptiveEngineState& state,
                                               const AdaptiveEngineInput& input,
                                               AdaptiveEngineServices& services) {
  const AdaptiveEngineProcessSettings& settings = input.settings;
  const bool zones_enabled = settings.dynamic_resource_zones_enabled;
  // Shared way out for a switched-off engine. The failure counts are cleared after the release,
  // which may itself add to them, so a later start begins with none.
  auto stop = [&](std::string_view reason, std::string status) {
    const AdaptiveReleaseResult released = release_adaptive_engine_claims(state, services, reason);
    state.failures.clear();
    return gate_outcome(std::move(status), released, false, false, zones_enabled);
  };
  if (!input.enabled) return stop("automation disabled", "Automation disabled.");
  if (!settings.cpu_pressure_restraint_enabled && !settings.limit_background_processors_enabled &&
      !settings.dynamic_resource_zones_enabled)
    return stop("Adaptive Engine disabled", "Adaptive Engine disabled.");

  PriorityPassViewRequest request;
  // Details are requested only when an enabled custom rule has an absolute path to compare.
  request.details = any_custom_rule_with_absolute_path(settings);
  request.visible_window_detection = true;
  auto view = observe_priority_pass_view(services.control, input.observations, request);
  if (!view) {
    // When the processes cannot be observed the claims go back too, but the failure counts stay
    // and the outcome remains active, since the engine is still switched on and the next pass
    // tries again.
    const AdaptiveReleaseResult released =
        release_adaptive_engine_claims(state, services, view.error().reason);
    return gate_outcome(view.error().status_text, released, true, true, zones_enabled);
  }
  // The evaluation refers to the view's rows, so view has to stay alive until run() returns.
  Evaluation evaluation(state, input, services, *view);
  return evaluation.run();
}

}  // namespace quellmark
