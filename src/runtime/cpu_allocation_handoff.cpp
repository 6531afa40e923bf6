/*
 * Works off the pending map of the CPU allocation state and sets when the next retry is due.
 * process_cpu_allocation_handoffs moves the map aside and gives each entry that is due to
 * HandoffRun; whatever fails, or is not due yet, is written back into the emptied map. The
 * schedule is then set from what the map holds, so it has to be updated after the entries are
 * handled. HandoffRun gathers the outcomes while it works, and log_run writes them once all
 * entries are done.
 */
#include "runtime/cpu_allocation_handoff.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "features/cpu_allocation_rules.h"

namespace quellmark {

namespace {

using Kind = PendingCpuAllocationKind;

// Owns its values, so the log can be written at the end of the run whatever has happened to the
// claim in the state by then.
struct AppliedHandoff {
  CpuAllocationMethod method;
  std::string name;
  std::uint32_t process_id;
  ControlOwner owner;
};

// What one run gathers and writes to the log at its end.
struct HandoffRun {
  HandoffRun(CpuAllocationContext& c, CpuAllocationState& s, bool cross_session)
      : context(c), state(s), inventory(c.system), allow_cross_session(cross_session) {}

  // Borrowed, as is the state below; both must outlive the run.
  CpuAllocationContext& context;
  CpuAllocationState& state;
  CpuSetInventory inventory;
  bool allow_cross_session;
  std::vector<AppliedHandoff> applied;
  std::vector<CpuAllocationFailure> failures;
  std::vector<ControlOwner> changes;
  std::vector<CpuAllocationFailure> restore_failures;

  // True when no record of the process is left.
  bool rearbitrate(const ProcessClaimKey& key, bool keep_restore_failures) {
    // Changed owners are kept in either case, failures only on request: restore_again leaves them
    // out, so a restore that keeps failing does not add a log line at each retry.
    CpuAllocationBatch batch;
    const bool gone = rearbitrate_cpu_allocation(context.control, state, key, batch);
    changes.insert(changes.end(), batch.changed_owners.begin(), batch.changed_owners.end());
    if (keep_restore_failures) {
      restore_failures.insert(restore_failures.end(), batch.failures.begin(), batch.failures.end());
    }
    return gone;
  }

  void apply(const ProcessClaimKey& key, const PendingCpuAllocation& entry) {
    const CpuAllocationClaim* in_force = winning_cpu_allocation_claim(state, key);
    if (!in_force) {
      // The entry carries no method, so restore_again can never take a later claim for the one
      // that failed, and a claim that turns up in the meantime gets its turn.
      if (!rearbitrate(key, true))
        state.pending[key] = {Kind::RestoreAgain, std::nullopt, 0, entry.owner};
      return;
    }
    // Copied because the pointer comes from the state, which is handed to the calls below while
    // the claim is still read after them.
    const CpuAllocationClaim claim = *in_force;
    auto outcome =
        apply_cpu_allocation(context.control, state, inventory, claim, allow_cross_session);
    if (outcome) {
      // Any other successful outcome ends the handoff too, but leaves no log line.
      if (*outcome == CpuAllocationOutcome::Applied)
        applied.push_back({claim.method, claim.target.name, claim.target.process_id, claim.owner});
      return;
    }
    const CpuAllocationError& error = outcome.error();
    const std::string_view form =
        claim.method == CpuAllocationMethod::ProcessorAffinityHard ? kAffinityLabel : kCpuSetsLabel;
    failures.push_back(
        {error.error, claim.target.name, std::string(form), claim.target.process_id, claim.owner});
    // Nothing is rearbitrated here, so the claim stays in force; the retry comes back through
    // apply and looks up the winner again.
    if (error.inventory) {
      state.pending[key] = {Kind::RetryAfterInventory, std::nullopt, 0, claim.owner};
      return;
    }
    // The result picks the path of the retry. ApplyFailed returns to apply, while RestoreAgain
    // goes to restore_again, which needs the method, mask and owner stored below to recognise the
    // claim that failed.
    const bool gone = rearbitrate(key, true);
    // A process that is gone has nothing left to retry once its records are dropped.
    if (error.error.exited() && gone) return;
    // Every other failure waits for the backoff: an immediate entry would start the next cycle
    // at once and fail again.
    state.pending[key] = {gone ? Kind::ApplyFailed : Kind::RestoreAgain, claim.method, claim.mask,
                          claim.owner};
  }

  void restore_again(const ProcessClaimKey& key, const PendingCpuAllocation& entry) {
    // The entry goes back unchanged, so it still describes the claim that failed first and stays
    // on the backoff.
    if (!rearbitrate(key, false)) {
      state.pending[key] = entry;
      return;
    }
    const CpuAllocationClaim* in_force = winning_cpu_allocation_claim(state, key);
    if (!in_force) return;
    // With the records gone, the winner is compared with the claim that failed. If the entry holds
    // mask 0xF and the winner has the same method, owner and mask, nothing is queued; with mask
    // 0x3 it is a different claim and gets a new entry.
    const bool same = entry.method && *entry.method == in_force->method &&
                      entry.mask == in_force->mask && entry.owner == in_force->owner;
    if (!same) state.pending[key] = PendingCpuAllocation{};
  }
};

void record_for_owner(ActionLog& log, ControlOwner owner, std::uint32_t pid,
                      const std::string& name, ActionResult result, std::string reason) {
  // Only the three CPU allocation owners reach the control's maps.
  if (const auto feature = cpu_allocation_owner_feature(owner))
    record_action(log, *feature, pid, name, result, std::move(reason));
}

// Lines are grouped by outcome, not by process, so one process can appear in several groups.
void log_run(const HandoffRun& run, ActionLog& log) {
  for (const AppliedHandoff& handoff : run.applied) {
    const std::string_view label = handoff.method == CpuAllocationMethod::ProcessorAffinityHard
                                       ? kAffinityLabel
                                       : kCpuSetsLabel;
    record_for_owner(log, handoff.owner, handoff.process_id, handoff.name, ActionResult::Apply,
                     "Applied " + std::string(label) + " after CPU allocation precedence changed.");
  }
  for (const CpuAllocationFailure& failure : run.failures)
    record_for_owner(log, failure.owner, failure.process_id, failure.name, ActionResult::Fail,
                     failure.error.text());
  log_cpu_allocation_property_changes(run.changes, "CPU allocation precedence changed", log);
  for (const CpuAllocationFailure& failure : run.restore_failures)
    record_for_owner(log, failure.owner, failure.process_id, failure.name, ActionResult::Fail,
                     failure.error.text());
}

}  // namespace

// A kind added to the enum later counts as deferred unless it is named here.
bool is_deferred_cpu_allocation_handoff(PendingCpuAllocationKind kind) {
  return kind != Kind::ReapplyWinner;
}

bool has_deferred_cpu_allocation_handoff(const CpuAllocationState& state) {
  return std::any_of(state.pending.begin(), state.pending.end(), [](const auto& entry) {
    return is_deferred_cpu_allocation_handoff(entry.second.kind);
  });
}

bool has_immediate_cpu_allocation_handoff(const CpuAllocationState& state) {
  return std::any_of(state.pending.begin(), state.pending.end(), [](const auto& entry) {
    return !is_deferred_cpu_allocation_handoff(entry.second.kind);
  });
}

bool process_cpu_allocation_handoffs(CpuAllocationContext& context, CpuAllocationState& state,
                                     CpuAllocationHandoffSchedule& schedule,
                                     bool allow_cross_session, ActionLog& log) {
  const Instant now = context.now;
  // The time alone is not enough: while nothing is deferred, the tick is left at the current
  // instant and would look due in every later cycle.
  const bool tick_due = schedule.deferred_at_start && now >= schedule.tick;
  const bool run = tick_due || has_immediate_cpu_allocation_handoff(state);
  if (run) {
    HandoffRun work(context, state, allow_cross_session);
    // Moved out so that the handlers can write to state.pending while this loop runs. The clear is
    // needed because a moved-from map has no guaranteed content.
    std::map<ProcessClaimKey, PendingCpuAllocation> taken = std::move(state.pending);
    state.pending.clear();
    for (const auto& [key, entry] : taken) {
      const bool deferred = is_deferred_cpu_allocation_handoff(entry.kind);
      // An immediate entry can start a run before the tick; deferred entries then go back
      // untouched and keep their waiting time.
      if (deferred && !tick_due) {
        state.pending[key] = entry;
      } else if (entry.kind == Kind::RestoreAgain) {
        work.restore_again(key, entry);
      } else {
        work.apply(key, entry);
      }
    }
    log_run(work, log);
  }

  // For a problem at 0 s that never clears, retries come at 1, 2, 4, 8, 16, 32 and 64 s, then
  // every 60 s, since the delay of 64 s is capped. When no deferred entry is left, the delay falls
  // back to 1 s for the next problem. If entries were already waiting and the tick is not due, no
  // branch applies, so immediate work cannot push a retry back.
  if (!has_deferred_cpu_allocation_handoff(state)) {
    schedule.tick = now;
    schedule.delay = kHandoffRetryFirst;
  } else if (tick_due) {
    schedule.tick = now + schedule.delay;
    schedule.delay = std::min(schedule.delay * 2, kHandoffRetryLongest);
  } else if (!schedule.deferred_at_start) {
    // The first retry comes a second after the problem first occurs.
    schedule.tick = now + kHandoffRetryFirst;
  }
  return run;
}

}  // namespace quellmark
