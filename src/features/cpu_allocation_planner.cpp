#include "features/cpu_allocation_planner.h"

#include <algorithm>
#include <bit>
#include <map>

#include "core/windows_path.h"

namespace quellmark {

namespace {

constexpr std::string_view kZoneBackground = "Dynamic Resource Zones background";
constexpr std::string_view kZoneForeground = "Dynamic Resource Zones foreground";

bool can_claim_cpu_allocation(ControlOwner owner) {
  return std::find(CPU_ALLOCATION_PRECEDENCE.begin(), CPU_ALLOCATION_PRECEDENCE.end(), owner) !=
         CPU_ALLOCATION_PRECEDENCE.end();
}

// The working data of one call.
struct PlanCall {
  PlanCall(CpuAllocationContext& c, CpuAllocationPlannerState& p, CpuAllocationState& s,
           const CpuAllocationPlan& request, ActionLog& l)
      : context(c),
        planner(p),
        state(s),
        plan(request),
        log(l),
        inventory(c.system),
        list_label(request.owner == ControlOwner::AdaptiveEngine
                       ? std::string_view("Limit Background Processors")
                       : cpu_allocation_label(p.feature)) {}

  CpuAllocationContext& context;
  CpuAllocationPlannerState& planner;
  CpuAllocationState& state;
  const CpuAllocationPlan& plan;
  ActionLog& log;
  CpuSetInventory inventory;
  std::string_view list_label;
  std::set<std::string> newly_suppressed;
  std::uint64_t skipped = 0;
  std::optional<std::string> first_failure;
  std::uint64_t failed_actions = 0;
  ZoneOutcome outcome = ZoneOutcome::None;
  bool inventory_failed = false;

  void note_zone(bool zone, ZoneOutcome value) {
    if (zone && outcome != ZoneOutcome::Failed) outcome = value;
  }
  void record(const CpuAllocationTarget& target, ActionResult result, std::string reason) {
    record_action(log, planner.feature, target.process_id, target.name, result, std::move(reason));
  }
  // A rule target's streak is cleared only while no zones are planned, so zone failures of the
  // same executable keep counting.
  void clear_streak(const CpuAllocationTarget& target, bool zone) {
    if (zone || planner.zone_plan.empty())
      clear_process_failures(planner.failure_counts, target.executable_path);
  }
  void failed(const CpuAllocationTarget& target, bool zone, const ControlError& error) {
    record_control_failure(planner.failure_counts, target.executable_path, error);
    ++failed_actions;
    if (!first_failure) {
      first_failure =
          "Apply " + target.name + " (" + std::to_string(target.process_id) + "): " + error.text();
    }
    record(target, ActionResult::Fail, error.text());
    note_zone(zone, ZoneOutcome::Failed);
  }
};

// Whether the owner's claim asks for what the target does, so that it need not be filed again.
bool claim_asks_for(const CpuAllocationClaim& claim, const CpuAllocationTarget& target,
                    ControlOwner owner) {
  return claim.method == target.method && claim.mask == target.mask && claim.owner == owner &&
         claim.target.process_id == target.process_id &&
         claim.target.creation_time == target.creation_time && claim.target.name == target.name &&
         claim.target.executable_path == target.executable_path;
}

// Claims one target (its claim key is `key`) and applies it when it wins; true when the target
// is held (its claim wins and the process has the wanted value).
bool claim_cpu_allocation_target(PlanCall& call, const CpuAllocationTarget& target,
                                 std::optional<std::string_view> zone_label,
                                 const ProcessClaimKey& key,
                                 const ObservedInstance* observed = nullptr) {
  const bool zone = zone_label.has_value();
  CpuAllocationPlannerState& planner = call.planner;

  const FailureSuppressionCheck suppressed =
      check_failure_suppressed(planner.failure_counts, target.executable_path);
  if (suppressed.suppressed) {
    if (suppressed.first_time) {
      call.record(target, ActionResult::Skip,
                  stopped_retrying_named_text(cpu_allocation_label(planner.feature),
                                              failure_suppression_threshold()));
      call.newly_suppressed.insert(target.executable_path);
    }
    ++call.skipped;
    call.note_zone(zone, ZoneOutcome::Failed);
    return false;
  }

  const ControlOwner owner = call.plan.owner;
  if (!can_claim_cpu_allocation(owner)) {
    call.failed(target, zone,
                ControlError::failed("This owner cannot control CPU allocation policy."));
    return false;
  }

  auto& owned = call.state.claims[owner];
  // A claim that asks for the same stays as it is; another is set aside in case the apply fails.
  auto found = owned.find(key);
  const bool inserted = found == owned.end();
  std::optional<CpuAllocationClaim> replaced;
  if (inserted || !claim_asks_for(found->second, target, owner)) {
    if (found != owned.end()) replaced = found->second;
    found = owned
                .insert_or_assign(
                    key, CpuAllocationClaim{target.method, target.mask,
                                            ProcessTarget{target.name, target.executable_path,
                                                          target.creation_time, target.process_id},
                                            owner})
                .first;
  }
  // The applies change no claim, so the filed one serves them as it stands.
  const CpuAllocationClaim& claim = found->second;

  const CpuAllocationClaim* winner = winning_cpu_allocation_claim(call.state, key);
  if (!winner) {
    call.failed(target, zone, ControlError::failed("CPU allocation claim arbitration failed."));
    return false;
  }
  if (winner->owner != owner) {
    // The claim stays and waits for the higher owner to let go.
    call.clear_streak(target, zone);
    ++call.skipped;
    call.note_zone(zone, ZoneOutcome::HeldByHigherOwner);
    return false;
  }

  auto applied = apply_cpu_allocation(call.context.control, call.state, call.inventory, claim,
                                      call.plan.allow_cross_session, {&key, observed});
  if (applied) {
    call.state.pending.erase(key);
    call.clear_streak(target, zone);
    if (*applied == CpuAllocationOutcome::Cleared) {
      ++call.skipped;
      call.note_zone(zone, ZoneOutcome::NotApplicable);
      return false;
    }
    if (*applied == CpuAllocationOutcome::Applied) {
      call.record(target, ActionResult::Apply,
                  std::string(zone ? *zone_label : call.list_label) + ": allowed CPU mask " +
                      format_affinity_mask(target.mask) + " (" +
                      std::to_string(std::popcount(target.mask)) + " logical CPUs).");
    }
    return true;
  }

  // A failed apply leaves the owner's claims as they were before it.
  const CpuAllocationMethod method = claim.method;
  const std::uint64_t mask = claim.mask;
  if (replaced) {
    call.state.claims[owner][key] = *replaced;
  } else if (inserted) {
    auto& claims = call.state.claims[owner];
    claims.erase(key);
    if (claims.empty()) call.state.claims.erase(owner);
  }
  const CpuAllocationError& error = applied.error();
  if (auto pending = call.state.pending.find(key); pending != call.state.pending.end()) {
    pending->second =
        error.inventory
            ? PendingCpuAllocation{PendingCpuAllocationKind::RetryAfterInventory, {}, 0, owner}
            : PendingCpuAllocation{PendingCpuAllocationKind::ApplyFailed, method, mask, owner};
  }

  if (error.inventory) {
    call.inventory_failed = true;
    if (!call.first_failure) {
      ++call.failed_actions;
      call.first_failure = error.error.text();
    }
    // The inventory is the machine's, not this zone's: it says so whatever came before.
    call.outcome = ZoneOutcome::NotApplicable;
    return false;
  }
  switch (error.error.kind) {
    case ControlError::Kind::ProcessExited:
      ++call.skipped;
      return false;
    case ControlError::Kind::AccessDenied:
      mark_process_suppressed(planner.failure_counts, target.executable_path);
      ++call.skipped;
      call.record(target, ActionResult::Skip, error.error.text());
      if (zone) {
        call.outcome = ZoneOutcome::Failed;
        call.first_failure = error.error.text();
      }
      return false;
    default:
      call.failed(target, zone, error.error);
      return false;
  }
}

std::vector<std::pair<ProcessClaimKey, std::uint64_t>> zone_plan_of(
    const CpuAllocationZones* zones) {
  std::map<ProcessClaimKey, std::uint64_t> plan;
  if (zones) {
    // Foreground after background: a process in both lists keeps its foreground mask.
    for (const auto* list : {&zones->background, &zones->foreground})
      for (const CpuAllocationTarget& target : *list)
        plan[cpu_allocation_target_key(target)] = target.mask;
  }
  return {plan.begin(), plan.end()};
}

// The process instances the owner holds a record of, in either form: both maps order their keys
// alike, so one walk over the two counts an instance with both records once.
std::uint64_t owned_instances(const CpuAllocationState& state, ControlOwner owner) {
  auto a = state.affinity_records.begin();
  auto b = state.cpu_set_records.begin();
  const auto a_end = state.affinity_records.end();
  const auto b_end = state.cpu_set_records.end();
  const auto skip_others = [owner](auto& it, auto end) {
    while (it != end && it->second.owner != owner)
      ++it;
  };
  std::uint64_t count = 0;
  for (;;) {
    skip_others(a, a_end);
    skip_others(b, b_end);
    if (a == a_end && b == b_end) return count;
    ++count;
    if (b == b_end || (a != a_end && ProcessKeyLess{}(a->first, b->first))) {
      ++a;
    } else if (a == a_end || ProcessKeyLess{}(b->first, a->first)) {
      ++b;
    } else {
      ++a;
      ++b;
    }
  }
}

bool zone_plans_equal(const std::vector<std::pair<ProcessClaimKey, std::uint64_t>>& a,
                      const std::vector<std::pair<ProcessClaimKey, std::uint64_t>>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& x, auto& y) {
           return x.first == y.first && x.second == y.second;
         });
}

}  // namespace

ReleaseLogOutcome log_cpu_allocation_release(const CpuAllocationBatch& batch, ControlOwner owner,
                                             ActionLog& log, std::string_view reason) {
  log_cpu_allocation_property_changes(batch.changed_owners, reason, log);
  ReleaseLogOutcome outcome;
  for (const CpuAllocationFailure& failure : batch.failures) {
    const std::string text = failure.error.text();
    if (failure.owner == owner) {
      ++outcome.failures;
      if (!outcome.first_failure) {
        outcome.first_failure =
            "Restore " + failure.name + " (" + std::to_string(failure.process_id) + "): " + text;
      }
    }
    // Only the three CPU allocation owners hold records; a refused owner has no page to show it.
    if (const auto feature = cpu_allocation_owner_feature(failure.owner))
      record_action(log, *feature, failure.process_id, failure.name, ActionResult::Fail, text);
  }
  return outcome;
}

PlannerResult plan_cpu_allocation(CpuAllocationContext& context, CpuAllocationPlannerState& planner,
                                  CpuAllocationState& state, const CpuAllocationPlan& plan,
                                  ActionLog& log, const CpuAllocationTargetFacts& facts) {
  PlanCall call(context, planner, state, plan, log);
  const CpuAllocationZones* zones = plan.zones;
  static const std::vector<CpuAllocationTarget> kNone;
  const std::vector<CpuAllocationTarget>& background = zones ? zones->background : kNone;
  const std::vector<CpuAllocationTarget>& foreground = zones ? zones->foreground : kNone;

  // Each target's claim key, made once for the call (the pass may have them already), in one
  // array kept from call to call.
  const bool keys_given = facts.keys.size() == plan.targets.size();
  std::vector<ProcessClaimKey>& keys = planner.keys;
  const std::size_t made = background.size() + foreground.size() +
                           (keys_given ? 0 : plan.targets.size());
  if (keys.size() > made) keys.resize(made);
  std::size_t next_key = 0;
  const auto keys_of = [&](std::span<const CpuAllocationTarget> list) {
    const std::size_t first = next_key;
    for (const CpuAllocationTarget& target : list) {
      if (next_key < keys.size()) {
        keys[next_key] = cpu_allocation_target_key(target);
      } else {
        keys.push_back(cpu_allocation_target_key(target));
      }
      ++next_key;
    }
    return first;
  };
  const std::size_t background_first = keys_of(background);
  const std::size_t foreground_first = keys_of(foreground);
  const std::size_t targets_first = keys_given ? 0 : keys_of(plan.targets);
  const std::span<const ProcessClaimKey> background_keys(keys.data() + background_first,
                                                         background.size());
  const std::span<const ProcessClaimKey> foreground_keys(keys.data() + foreground_first,
                                                         foreground.size());
  const std::span<const ProcessClaimKey> target_keys =
      keys_given ? facts.keys
                 : std::span<const ProcessClaimKey>(keys.data() + targets_first,
                                                    plan.targets.size());
  const bool observed_given = facts.observed.size() == plan.targets.size();

  // Executables no longer targeted start from zero next time (with no counts, nothing to drop).
  if (!planner.failure_counts.empty()) {
    std::set<std::string> targeted_paths;
    for (const auto* list : {&background, &foreground}) {
      for (const CpuAllocationTarget& target : *list)
        targeted_paths.insert(normalize_process_path(target.executable_path));
    }
    for (const CpuAllocationTarget& target : plan.targets)
      targeted_paths.insert(normalize_process_path(target.executable_path));
    retain_failure_counts(planner.failure_counts, targeted_paths);
  }

  // A changed plan is tried at once; an unchanged one keeps its retry delay.
  auto zone_plan = zone_plan_of(zones);
  if (!zone_plans_equal(zone_plan, planner.zone_plan)) {
    planner.zone_plan = std::move(zone_plan);
    planner.zone_retry_at.reset();
    planner.zone_error.reset();
  }

  const bool foreground_suppressed =
      std::any_of(foreground.begin(), foreground.end(), [&](const CpuAllocationTarget& target) {
        auto found = planner.failure_counts.find(normalize_process_path(target.executable_path));
        return found != planner.failure_counts.end() &&
               found->second.failures >= failure_suppression_threshold();
      });
  const bool retry_waits = planner.zone_retry_at && context.now < *planner.zone_retry_at;
  const bool attempt = zones && !retry_waits && !foreground_suppressed;
  call.outcome = attempt ? ZoneOutcome::None : planner.zone_outcome;

  PlannerResult result;
  std::vector<ClaimKeyView>& wanted = planner.wanted;
  wanted.clear();
  const auto want = [&](const ProcessClaimKey& key) { wanted.push_back(claim_key_view(key)); };
  if (attempt) {
    for (std::size_t i = 0; i < background.size(); ++i) {
      if (!claim_cpu_allocation_target(call, background[i], kZoneBackground, background_keys[i]))
        continue;
      want(background_keys[i]);
      ++result.background_zone_held;
    }
    if (result.background_zone_held != 0) {
      for (std::size_t i = 0; i < foreground.size(); ++i) {
        if (!claim_cpu_allocation_target(call, foreground[i], kZoneForeground,
                                         foreground_keys[i])) {
          continue;
        }
        want(foreground_keys[i]);
        ++result.foreground_zone_held;
      }
    }
    result.zones_in_effect =
        !foreground.empty() && result.foreground_zone_held == foreground.size();
  }
  if (!result.zones_in_effect) {
    // The zone claims of this cycle go again at the submission below.
    wanted.clear();
    for (std::size_t i = 0; i < plan.targets.size(); ++i) {
      // Wanted even when it could not be applied, so what it holds stays.
      want(target_keys[i]);
      if (claim_cpu_allocation_target(call, plan.targets[i], std::nullopt, target_keys[i],
                                      observed_given ? &facts.observed[i] : nullptr)) {
        ++result.rule_targets_held;
      }
    }
  }
  // Nothing is withdrawn in a cycle that could not read the inventory.
  if (call.inventory_failed) {
    for (const auto* list : {&background_keys, &foreground_keys, &target_keys})
      for (const ProcessClaimKey& key : *list)
        want(key);
  }

  planner.zone_outcome = call.outcome;
  if (result.zones_in_effect || planner.zone_plan.empty()) {
    planner.zone_retry_at.reset();
    planner.zone_error.reset();
  } else if (attempt) {
    planner.zone_retry_at = context.now + kZoneRetryDelay;
    planner.zone_error = call.first_failure;
  } else if (!call.first_failure) {
    call.first_failure = planner.zone_error;
  }

  sort_claim_keys(wanted);
  const CpuAllocationBatch batch =
      submit_cpu_allocation_claims(context.control, state, plan.owner, ClaimKeySet(wanted));
  const ReleaseLogOutcome released = log_cpu_allocation_release(
      batch, plan.owner, log, cpu_allocation_unmatched_reason(planner.feature));
  call.failed_actions += released.failures;
  if (!call.first_failure) call.first_failure = released.first_failure;


  CpuAllocationStatus& status = result.status;
  status.suppressed_executables.assign(call.newly_suppressed.begin(), call.newly_suppressed.end());
  status.status_text = plan.active_status_text;
  status.first_failure = call.first_failure;
  status.scanned_processes = plan.scanned_processes;
  status.applied_processes = owned_instances(state, plan.owner);
  status.skipped_processes = call.skipped;
  status.failed_actions = call.failed_actions;
  status.enabled = true;
  result.zone_outcome = call.outcome;
  return result;
}

}  // namespace quellmark
