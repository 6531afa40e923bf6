#include "control/efficiency_mode.h"

#include "control/claim_rearbitration.h"
#include "observation/process_snapshot.h"
#include "recovery/recovery_client.h"

namespace quellmark {

namespace {

constexpr std::string_view kLabel = "Power Throttling";

Result<void> forget_value(ControlContext& context, const PropertyKind& kind,
                          const OpenedProcessKey& key) {
  return forget_process_recovery(context.recovery, key.process_id, key.creation_time,
                                 kind.journal_value(0));
}

ControlResult<void> purge_stale_records(ControlContext& context, const PropertyKind& kind,
                                        AppliedRecords& records, const OpenedProcessKey& key) {
  // Records order by process id first: only that id's range is looked at.
  std::vector<OpenedProcessKey> stale;
  OpenedProcessKey first;
  first.process_id = key.process_id;
  for (auto it = records.lower_bound(first);
       it != records.end() && it->first.process_id == key.process_id; ++it) {
    if (!(it->first == key)) stale.push_back(it->first);
  }
  for (const OpenedProcessKey& other : stale) {
    auto forgotten = forget_value(context, kind, other);
    if (!forgotten) return err(journal_error(forgotten.error()));
    records.erase(other);
  }
  return {};
}

ControlResult<void> forget_if_changed(ControlContext& context, const PropertyKind& kind,
                                      AppliedRecords& records, const OpenedProcessKey& key,
                                      std::uint32_t current) {
  auto found = records.find(key);
  if (found == records.end() || found->second.written == current) return {};
  auto forgotten = forget_value(context, kind, key);
  if (!forgotten) return err(journal_error(forgotten.error()));
  records.erase(found);
  return {};
}

// Keeps a record wherever the change, or its journal entry, may remain.
ControlError finish_failure(ControlContext& context, const PropertyKind& kind,
                            AppliedRecords& records, const OpenedProcessKey& key,
                            std::uint32_t original, std::uint32_t written, ControlOwner owner,
                            std::uint64_t sequence,
                            const std::optional<AppliedValueRecord>& previous,
                            LeafWriteFailure failure) {
  if (failure.error.exited()) {
    // The process took the earlier change with it: its record and entry go now.
    if (!previous) return std::move(failure.error);
    auto forgotten = forget_value(context, kind, key);
    if (forgotten) return std::move(failure.error);
    records[key] = *previous;
    return with_relinquish_failure(ControlError::process_exited(), forgotten.error());
  }
  if (failure.withdraw_journal_entry) {
    auto forgotten = forget_value(context, kind, key);
    if (!forgotten) {
      failure.error = with_relinquish_failure(failure.error, forgotten.error());
      failure.change_may_remain = true;
    }
  }
  if (failure.change_may_remain) {
    records[key] = AppliedValueRecord{sequence, original, written, owner};
  } else if (previous) {
    records[key] = *previous;
  }
  return std::move(failure.error);
}

std::optional<AppliedValueRecord> find_record(const AppliedRecords& records,
                                              const OpenedProcessKey& key) {
  auto found = records.find(key);
  if (found == records.end()) return std::nullopt;
  return found->second;
}

std::uint32_t packed(const PowerThrottlingState& state) {
  // Every state that reaches here was read (and fitted) or derived from one that fitted.
  return pack_power_throttling(state).value_or(0);
}

std::optional<ControlOwner> winner_of(const PowerThrottlingClaims& claims,
                                      const ProcessClaimKey& key) {
  return claim_winner(claims, POWER_THROTTLING_CLAIM_PRECEDENCE, key);
}

void drop_exited_record(ControlContext& context, PriorityEfficiencyState& state,
                        const OpenedProcessKey& key, ClaimReleaseReport& report) {
  auto forgotten = forget_value(context, kPowerThrottlingKind, key);
  if (forgotten) {
    state.power_throttling_records.erase(key);
  } else {
    report.failures.push_back({journal_error(forgotten.error()), key.name, key.executable_path,
                               std::string(kLabel), key.process_id});
  }
}

}  // namespace

ControlResult<void> purge_stale_priority_class_records(ControlContext& context,
                                                       PriorityEfficiencyState& state,
                                                       const OpenedProcessKey& key) {
  return purge_stale_records(context, kPriorityClassKind, state.priority_class.records, key);
}

ControlResult<void> purge_stale_power_throttling_records(ControlContext& context,
                                                         PriorityEfficiencyState& state,
                                                         const OpenedProcessKey& key) {
  return purge_stale_records(context, kPowerThrottlingKind, state.power_throttling_records, key);
}

ControlResult<void> forget_priority_class_if_changed(ControlContext& context,
                                                     PriorityEfficiencyState& state,
                                                     const OpenedProcessKey& key,
                                                     std::uint32_t current) {
  return forget_if_changed(context, kPriorityClassKind, state.priority_class.records, key, current);
}

ControlResult<void> forget_power_throttling_if_changed(ControlContext& context,
                                                       PriorityEfficiencyState& state,
                                                       const OpenedProcessKey& key,
                                                       const PowerThrottlingState& current) {
  auto found = state.power_throttling_records.find(key);
  if (found == state.power_throttling_records.end()) return {};
  if (unpack_power_throttling(found->second.written) == current) return {};
  auto forgotten = forget_value(context, kPowerThrottlingKind, key);
  if (!forgotten) return err(journal_error(forgotten.error()));
  state.power_throttling_records.erase(found);
  return {};
}

void put_back_power_throttling_record(AppliedRecords& records, const OpenedProcessKey& key,
                                      const std::optional<AppliedValueRecord>& record) {
  if (record) {
    records[key] = *record;
  } else {
    records.erase(key);
  }
}

ControlResult<ApplyOutcome> apply_power_throttling(ControlContext& context,
                                                   PriorityEfficiencyState& state,
                                                   const PowerThrottlingRequest& request,
                                                   bool allow_other_session,
                                                   bool* state_unreadable) {
  if (state_unreadable) *state_unreadable = false;
  const PropertyKind& kind = kPowerThrottlingKind;
  AppliedRecords& records = state.power_throttling_records;
  auto opened = open_process_for_control(context, request.target, allow_other_session,
                                         AccessProfile::PropertyWrite);
  if (!opened) return err(opened.error());
  const OpenedProcessKey& key = opened->key;
  platform::ProcessHandle& handle = *opened->handle;

  if (auto purged = purge_stale_records(context, kind, records, key); !purged) {
    return err(purged.error());
  }
  auto current = kind.read(context.control, handle);
  if (!current) {
    if (state_unreadable) *state_unreadable = true;
    return err(current.error());
  }
  if (auto forgotten = forget_if_changed(context, kind, records, key, *current); !forgotten) {
    return err(forgotten.error());
  }

  std::optional<AppliedValueRecord> record = find_record(records, key);
  records.erase(key);
  const std::uint32_t base = record ? record->original : *current;
  const std::uint32_t wanted = packed(
      wanted_power_throttling(unpack_power_throttling(base), request.ignore_timer_resolution != 0));

  if (*current == wanted) {
    if (!record) return ApplyOutcome::AlreadySet;
    record->written = wanted;
    const bool keep_owner =
        request.owner == ControlOwner::ProcessList && record->owner != ControlOwner::ProcessList;
    if (!keep_owner) record->owner = request.owner;
    records[key] = *record;
    return ApplyOutcome::AlreadySet;
  }

  const std::uint64_t sequence = take_sequence(state.priority_class.next_sequence);
  auto leaf = apply_value_verified(context, kind, handle, *current, wanted,
                                   record ? LeafMode::OverEarlierChange : LeafMode::FirstChange);
  if (leaf) {
    records[key] = AppliedValueRecord{sequence, base, wanted, request.owner};
    return ApplyOutcome::Applied;
  }
  return err(finish_failure(context, kind, records, key, base, wanted, request.owner, sequence,
                            record, std::move(leaf).error()));
}

ControlResult<ApplyOutcome> apply_efficiency_mode(
    ControlContext& context, PriorityEfficiencyState& state, OpenedProcessTarget opened,
    std::uint32_t current_class, const PowerThrottlingState& current_throttling,
    std::uint32_t wanted_class, const PowerThrottlingState& wanted_throttling, ControlOwner owner) {
  const OpenedProcessKey& key = opened.key;
  platform::ProcessHandle& handle = *opened.handle;
  AppliedRecords& class_records = state.priority_class.records;
  AppliedRecords& throttling_records = state.power_throttling_records;
  const std::optional<AppliedValueRecord> class_record = find_record(class_records, key);
  const std::optional<AppliedValueRecord> throttling_record = find_record(throttling_records, key);
  const std::uint32_t t = packed(current_throttling);
  const std::uint32_t wt = packed(wanted_throttling);
  const std::uint32_t class_original = class_record ? class_record->original : current_class;
  const std::uint32_t throttling_original = throttling_record ? throttling_record->original : t;

  bool throttling_written = false;
  if (t == wt) {
    if (throttling_record) {
      throttling_records[key] = {throttling_record->sequence, throttling_record->original, wt,
                                 owner};
    }
  } else {
    const std::uint64_t sequence = take_sequence(state.priority_class.next_sequence);
    auto leaf = apply_value_verified(
        context, kPowerThrottlingKind, handle, t, wt,
        throttling_record ? LeafMode::OverEarlierChange : LeafMode::FirstChange);
    if (!leaf) {
      return err(finish_failure(context, kPowerThrottlingKind, throttling_records, key,
                                throttling_original, wt, owner, sequence, throttling_record,
                                std::move(leaf).error()));
    }
    throttling_records[key] = {sequence, throttling_original, wt, owner};
    throttling_written = true;
  }

  if (current_class == wanted_class) {
    if (class_record) {
      class_records[key] = {class_record->sequence, class_record->original, current_class, owner};
    }
    return throttling_written ? ApplyOutcome::Applied : ApplyOutcome::AlreadySet;
  }

  const std::uint64_t sequence = take_sequence(state.priority_class.next_sequence);
  auto leaf =
      apply_value_verified(context, kPriorityClassKind, handle, current_class, wanted_class,
                           class_record ? LeafMode::OverEarlierChange : LeafMode::FirstChange);
  if (leaf) {
    class_records[key] = {sequence, class_original, wanted_class, owner};
    return ApplyOutcome::Applied;
  }
  ControlError failure =
      finish_failure(context, kPriorityClassKind, class_records, key, class_original, wanted_class,
                     owner, sequence, class_record, std::move(leaf).error());
  if (throttling_written && failure.exited()) {
    // The throttling just written ended with the process too.
    if (forget_value(context, kPowerThrottlingKind, key)) {
      throttling_records.erase(key);
      return err(std::move(failure));
    }
  }
  if (throttling_written) {
    // The rollback writes over the program's own change, journaled by step 2.
    auto rollback = apply_value_verified(context, kPowerThrottlingKind, handle, wt, t,
                                         LeafMode::OverEarlierChange);
    if (!rollback) {
      // Where the rollback may have taken effect after all, its commit made the journal
      // describe the earlier state, and so must the record; otherwise the throttling written
      // in step 2 stays in place and its record stays for a later restore.
      if (rollback.error().change_may_remain) {
        put_back_power_throttling_record(throttling_records, key, throttling_record);
      }
      return err(ControlError::failed(failure.text() + " Efficiency Mode rollback also failed: " +
                                      rollback.error().error.text()));
    }
  }
  put_back_power_throttling_record(throttling_records, key, throttling_record);
  return err(std::move(failure));
}

std::uint8_t read_group_efficiency_mode(ControlContext& context,
                                        std::span<const ProcessTarget> targets,
                                        bool allow_other_session) {
  return next_group_efficiency_mode(context, targets, allow_other_session);
}

std::uint8_t next_group_efficiency_mode(ControlContext& context,
                                        std::span<const ProcessTarget>& remaining,
                                        bool allow_other_session) {
  while (!remaining.empty()) {
    const ProcessTarget& target = remaining.front();
    remaining = remaining.subspan(1);
    auto opened = open_process_for_control(context, target, allow_other_session,
                                           AccessProfile::PropertyWrite);
    if (!opened) continue;
    auto priority = get_priority_class(context.control, *opened->handle);
    if (!priority) continue;
    auto throttling = get_power_throttling(context.control, *opened->handle);
    if (!throttling) continue;
    const bool throttled = (throttling->control_mask & kThrottleExecutionSpeed) != 0 &&
                           (throttling->state_mask & kThrottleExecutionSpeed) != 0;
    return throttled && *priority == platform::kIdlePriorityClass ? kMarkYes : kMarkNo;
  }
  return kMarkUnknown;
}

ControlResult<ApplyOutcome> submit_automatic_power_throttling_claim(
    ControlContext& context, PriorityEfficiencyState& state, const PowerThrottlingRequest& request,
    bool allow_other_session, bool* state_unreadable) {
  if (state_unreadable) *state_unreadable = false;
  PowerThrottlingClaims& claims = state.power_throttling_claims;
  const ProcessClaimKey key = process_claim_key(request.target);
  std::optional<PowerThrottlingRequest> replaced;
  if (auto owner = claims.find(request.owner); owner != claims.end()) {
    if (auto found = owner->second.find(key); found != owner->second.end()) {
      replaced = found->second;
    }
  }
  set_owner_claim(claims, request.owner, key, request);
  const auto winner = winner_of(claims, key);
  if (!winner)
    return err(ControlError::failed("process power-throttling claim arbitration failed."));
  if (*winner != request.owner) return ApplyOutcome::Superseded;
  const PowerThrottlingRequest claim = claims[*winner][key];
  auto applied =
      apply_power_throttling(context, state, claim, allow_other_session, state_unreadable);
  if (!applied) set_owner_claim(claims, request.owner, key, replaced);
  return applied;
}

void rearbitrate_power_throttling(ControlContext& context, PriorityEfficiencyState& state,
                                  ControlOwner owner, const ProcessClaimKey& key,
                                  ClaimReleaseReport& report, ControlClock::time_point now) {
  rearbitrate_claim(
      state,
      RankedProperty<PowerThrottlingClaims>{state.power_throttling_claims,
                                            POWER_THROTTLING_CLAIM_PRECEDENCE,
                                            state.power_throttling_records,
                                            state.power_throttling_retry, kLabel},
      owner, key, report, now,
      [&](const PowerThrottlingRequest& claim) {
        return apply_power_throttling(context, state, claim, true);
      },
      [&](const OpenedProcessKey& record) {
        return restore_power_throttling(context, state.power_throttling_records, record);
      },
      [&](const OpenedProcessKey& record) { drop_exited_record(context, state, record, report); });
}

ClaimReleaseReport release_adaptive_engine_power_throttling_claims(ControlContext& context,
                                                                   PriorityEfficiencyState& state,
                                                                   ControlClock::time_point now) {
  return release_adaptive_engine_power_throttling_claims(context, state, {}, now);
}

ClaimReleaseReport release_adaptive_engine_power_throttling_claims(
    ControlContext& context, PriorityEfficiencyState& state, const std::set<ProcessClaimKey>& keep,
    ControlClock::time_point now) {
  const ControlOwner owner = ControlOwner::AdaptiveEngine;
  std::set<ProcessClaimKey> keys;
  for (const ProcessClaimKey& key : owner_claim_keys(state.power_throttling_claims, owner))
    if (keep.count(key) == 0) keys.insert(key);
  remove_owner_claims(state.power_throttling_claims, owner, keys);
  ClaimReleaseReport report;
  for (const ProcessClaimKey& key : keys) {
    rearbitrate_power_throttling(context, state, owner, key, report, now);
  }
  return report;
}

ClaimReleaseReport release_background_efficiency_claims(ControlContext& context,
                                                        PriorityEfficiencyState& state,
                                                        ControlClock::time_point now,
                                                        ClaimKeySet wanted) {
  const ControlOwner owner = ControlOwner::BackgroundEfficiency;
  std::set<ProcessClaimKey> keys;
  auto add_unwanted = [&](const ProcessClaimKey& key) {
    if (!wanted.contains(key)) keys.insert(key);
  };
  if (auto found = state.priority_claims.find(owner); found != state.priority_claims.end()) {
    for (const auto& [key, claim] : found->second) add_unwanted(key);
  }
  if (auto found = state.power_throttling_claims.find(owner);
      found != state.power_throttling_claims.end()) {
    for (const auto& [key, claim] : found->second) add_unwanted(key);
  }
  for (const AppliedRecords* records :
       {&state.priority_class.records, &state.power_throttling_records}) {
    for (const auto& [key, record] : *records) {
      // Copied only when it goes: a steady cycle keeps them all.
      if (record.owner == owner && !wanted.contains(key)) keys.insert(claim_key_of(key));
    }
  }
  if (keys.empty()) return {};
  remove_owner_claims(state.priority_claims, owner, keys);
  remove_owner_claims(state.power_throttling_claims, owner, keys);

  ClaimReleaseReport report;
  for (const ProcessClaimKey& key : keys) {
    const std::uint64_t before = report.released;
    rearbitrate_process_priority(context, state, owner, key, report, now);
    const std::uint64_t after_class = report.released;
    rearbitrate_power_throttling(context, state, owner, key, report, now);
    if (after_class > before && report.released > before + 1) --report.released;
  }
  return report;
}

}  // namespace quellmark
