#include "control/memory_priority_control.h"

#include <algorithm>

#include "recovery/recovery_client.h"

namespace quellmark {

namespace {

ProcessValue memory_value(std::uint32_t value) { return {ProcessValue::MemoryPriority{value}}; }

ControlResult<void> write_memory(platform::ProcessControl& control,
                                 platform::ProcessHandle& process, std::uint32_t value) {
  return set_memory_priority(control, process, value);
}

template <class Key>
const MemoryPriorityRequest* claim_in_force(const MemoryPriorityState& state, const Key& key) {
  if (auto found = state.defaults_claims.find(key); found != state.defaults_claims.end()) {
    return &found->second;
  }
  if (auto found = state.engine_claims.find(key); found != state.engine_claims.end()) {
    return &found->second;
  }
  return nullptr;
}

// Records order by the claim key's fields, so the claim key finds its record directly.
std::optional<OpenedProcessKey> record_of(const AppliedRecords& records,
                                          const ProcessClaimKey& key) {
  auto found = records.find(key);
  if (found == records.end()) return std::nullopt;
  return found->first;
}

void drop_exited(ControlContext& context, MemoryPriorityState& state,
                 const std::optional<OpenedProcessKey>& key,
                 std::vector<RestoreFailure>& failures) {
  if (!key) return;
  auto forgotten = forget_process_recovery(context.recovery, key->process_id, key->creation_time,
                                           memory_value(0));
  if (forgotten) {
    state.values.records.erase(*key);
  } else {
    failures.push_back(restore_failure(*key, journal_error(forgotten.error())));
  }
}

}  // namespace

const PropertyKind kMemoryPriorityKind{memory_value,          get_memory_priority, write_memory,
                                       plain_bound_satisfied, "Memory Priority",   "Compensation"};

ControlResult<ApplyOutcome> apply_memory_priority(ControlContext& context,
                                                  MemoryPriorityState& state,
                                                  const MemoryPriorityRequest& request,
                                                  bool allow_other_session) {
  if (request.level > 4) return err(ControlError::failed("Memory Priority level is out of range."));
  const ValueRequest value{request.target, request.mode, request.level + 1u, request.owner,
                           request.hints};
  return apply_value(context, kMemoryPriorityKind, state.values, value, allow_other_session);
}

RestoreReport reconcile_memory_priority_claims(ControlContext& context, MemoryPriorityState& state,
                                               ControlOwner owner,
                                               ClaimKeySet wanted) {
  RestoreReport report;
  if (owner != ControlOwner::MemoryPriority && owner != ControlOwner::AdaptiveEngine) {
    report.failures.push_back(
        {ControlError::failed("This owner cannot control Memory Priority policy."),
         "Memory Priority",
         {},
         0});
    return report;
  }
  auto& claims =
      owner == ControlOwner::MemoryPriority ? state.defaults_claims : state.engine_claims;
  std::set<ProcessClaimKey> affected;
  for (auto it = claims.begin(); it != claims.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    affected.insert(it->first);
    it = claims.erase(it);
  }
  for (const auto& [key, record] : state.values.records) {
    if (record.owner != owner) continue;
    const MemoryPriorityRequest* claim = claim_in_force(state, key);
    if (!claim || claim->owner != owner) affected.insert(claim_key_of(key));
  }

  for (const ProcessClaimKey& key : affected) {
    const std::optional<OpenedProcessKey> record_key = record_of(state.values.records, key);
    const bool held = record_key && state.values.records.at(*record_key).owner == owner;
    if (const MemoryPriorityRequest* claim = claim_in_force(state, key)) {
      const MemoryPriorityRequest request = *claim;
      auto applied = apply_memory_priority(context, state, request, true);
      if (applied) {
        if (held) ++report.restored;
      } else if (applied.error().exited()) {
        drop_exited(context, state, record_key, report.failures);
      } else {
        report.failures.push_back({applied.error(), request.target.name,
                                   request.target.executable_path, request.target.process_id});
      }
      continue;
    }
    if (!record_key) continue;
    if (state.values.records.at(*record_key).owner == ControlOwner::ProcessList) continue;
    auto restored = restore_value(context, kMemoryPriorityKind, state.values.records, *record_key);
    if (restored) {
      if (*restored) ++report.restored;
      state.values.records.erase(*record_key);
    } else if (restored.error().exited()) {
      drop_exited(context, state, record_key, report.failures);
    } else {
      report.failures.push_back(restore_failure(*record_key, restored.error()));
    }
  }
  return report;
}

Result<void> restore_all_memory_priorities(ControlContext& context, MemoryPriorityState& state) {
  state.defaults_claims.clear();
  state.engine_claims.clear();
  std::vector<RestoreItem> items;
  for (const auto& [key, record] : state.values.records)
    items.emplace_back(record.sequence, key);
  std::sort(items.begin(), items.end(),
            [](const RestoreItem& a, const RestoreItem& b) { return a.first > b.first; });
  std::vector<RestoreFailure> failures;
  for (const auto& [sequence, key] : items) {
    auto restored = restore_value(context, kMemoryPriorityKind, state.values.records, key);
    if (restored) {
      state.values.records.erase(key);
    } else if (restored.error().exited()) {
      drop_exited(context, state, key, failures);
    } else {
      failures.push_back(restore_failure(key, restored.error()));
    }
  }
  if (failures.empty()) return {};
  std::string text;
  for (const RestoreFailure& failure : failures) {
    if (!text.empty()) text += "; ";
    text += failure.process_name + " (" + std::to_string(failure.process_id) +
            "): " + failure.error.text();
  }
  return fail(std::move(text));
}

}  // namespace quellmark
