/*
 * Switches the active plan through one internal routine that opens a journal intent, activates the
 * plan, reads it back and commits, trying to undo the activation when a later step fails. The
 * rule-driven switch, the return to the original plan and the giving up of the adaptive plan build
 * on it and share PowerPlanControlState, where applied_plan set against the active plan tells
 * whether somebody else has switched. The way back to the original relies on last_observed_plan,
 * so a check has to run just before it. At stop the adaptive plan is given up first, then the
 * active plan is checked again and the original restored.
 */
#include "control/power_plan_control.h"

#include <vector>

#include "core/text.h"

namespace quellmark {

namespace {

// An unset plan matches nothing, so a missing observation counts as a different plan.
bool same_plan(const std::optional<std::string>& a, std::string_view b) {
  return a && power_plan_texts_equal(*a, b);
}

}  // namespace

std::string power_plan_state_text(std::string_view plan) {
  auto text = canonical_power_plan_text(plan);
  return text ? std::move(*text) : std::string(plan);
}

PlanSwitch plan_switch_from_state(const PowerPlanControlState& state) {
  // A saved original means the switch to the applied plan is still journaled.
  const bool own_switch_active =
      state.original_plan && state.applied_plan && state.last_observed_plan &&
      power_plan_texts_equal(*state.applied_plan, *state.last_observed_plan);
  // With original A and both applied and observed B this gives ApplyOverSwitch; once A has been
  // forgotten, the same B gives Apply.
  return own_switch_active ? PlanSwitch::ApplyOverSwitch : PlanSwitch::Apply;
}

bool power_plan_control_holds_work(const PowerPlanControlState& state) {
  return state.adaptive_plan.has_value();
}

std::string append_plan_restore_failure(std::string failure, const Result<void>& switched_back) {
  if (switched_back) return failure;
  return failure + " Restoring the previous plan also failed: " + switched_back.error().message;
}

std::string compensate_power_plan_switch(PowerPlanContext& context, std::string_view back_to,
                                         std::string_view reported, RecoveryIntent intent,
                                         std::string failure, PlanSwitch direction) {
  auto back = set_active_power_plan(context.power, back_to);
  if (back) {
    // Taking the intent into a local ends it, uncommitted, as this block is left; the parameter
    // itself may live until the end of the caller's full expression.
    RecoveryIntent cancelled = std::move(intent);
    return failure;
  }
  std::string text = append_plan_restore_failure(std::move(failure), back);
  if (direction == PlanSwitch::Restore) {
    // The entry of the earlier switch still leads the watchdog back; committing this one would
    // merge it away.
    RecoveryIntent cancelled = std::move(intent);
    return text;
  }
  if (direction == PlanSwitch::ApplyOverSwitch) {
    // Committing would extend the earlier switch's entry past the plan still active: as read
    // now, or, when that read fails too, as the calls reported.
    auto now = active_power_plan_guid(context.power);
    // Going from B to C over an earlier switch from A to B, back_to is B. If B is still active,
    // the new intent is dropped and the earlier entry stands; if C is active, control falls
    // through to the commit.
    if (power_plan_texts_equal(now ? *now : std::string(reported), back_to)) {
      RecoveryIntent cancelled = std::move(intent);
      return text;
    }
  }
  // The wanted plan may be active: keep the switch journaled so the watchdog undoes it.
  auto committed = commit_recovery_intent(std::move(intent));
  if (!committed) text += " Recovery commit also failed: " + committed.error().message;
  return text;
}

namespace {

// switch_active_power_plan, telling whether a failure was the journal's alone (the switch was
// not made, or was taken back, because the journal did not take it).
Result<std::string> switch_plan(PowerPlanContext& context, std::string_view wanted,
                                PlanSwitch direction, bool& journal_failed) {
  // Cleared up front so that a bad GUID, a failed reading or a failed activation leaves it false,
  // which makes switch_power_plan_for_rule count the failure against the plan.
  journal_failed = false;
  const auto plan = canonical_power_plan_text(wanted);
  if (!plan) return fail("Invalid power plan GUID.");
  auto current = active_power_plan_guid(context.power);
  if (!current) return current;
  // The caller then sees the wanted plan as the previous one, so a rule's first switch to a plan
  // that is already active saves no return point.
  if (power_plan_texts_equal(*current, *plan)) return current;

  // The intent is opened before the plan is touched, so a journal that refuses leaves the machine
  // unchanged.
  auto intent = begin_recovery_intent(context.recovery,
                                      RecoveryEntry{RecoveryEntry::PowerPlan{*current, *plan}});
  if (!intent) {
    journal_failed = true;
    return Err<Failure>{intent.error()};
  }

  if (auto applied = set_active_power_plan(context.power, *plan); !applied) {
    return fail(compensate_power_plan_switch(
        context, *current, *current, std::move(*intent),
        "Power plan application failed: " + applied.error().message, direction));
  }
  auto read = active_power_plan_guid(context.power);
  if (!read) {
    return fail(compensate_power_plan_switch(
        context, *current, *plan, std::move(*intent),
        "Power plan verification failed: " + read.error().message, direction));
  }
  // A third plan, neither the old nor the wanted one, fails here too. It is handed on as the
  // reported plan, which decides the outcome if the later rereading fails.
  if (!power_plan_texts_equal(*read, *plan)) {
    return fail(compensate_power_plan_switch(
        context, *current, *read, std::move(*intent),
        "Power plan verification expected " + *plan + ", but Windows reported " + *read + ".",
        direction));
  }
  // Copied now because the commit consumes the intent, and withdrawing after a failed commit still
  // needs the id.
  const std::uint64_t id = intent->id();
  auto committed = commit_recovery_intent(std::move(*intent));
  if (committed) return current;
  std::string text = "Power-plan recovery commit failed: " + committed.error().message;
  if (direction == PlanSwitch::Restore) {
    // The plan is back where the journal leads: switching away again would leave the earlier
    // switch without an entry if the commit did arrive. Only this intent is withdrawn.
    (void)withdraw_recovery_intent(context.recovery, id);
    journal_failed = true;
    return fail(std::move(text));
  }
  // In the two apply directions the entry may be withdrawn only once the old plan has been
  // activated again. If that fails, the entry is left alone and the failure no longer counts as
  // the journal's alone.
  auto back = set_active_power_plan(context.power, *current);
  if (back) (void)withdraw_recovery_intent(context.recovery, id);
  journal_failed = back.has_value();
  return fail(append_plan_restore_failure(std::move(text), back));
}

}  // namespace

Result<std::string> switch_active_power_plan(PowerPlanContext& context, std::string_view wanted,
                                             PlanSwitch direction) {
  bool journal_failed = false;
  return switch_plan(context, wanted, direction, journal_failed);
}

bool active_power_plan_check_due(const PowerPlanControlState& state, Instant now) {
  return !state.next_check || now >= *state.next_check;
}

Result<void> check_active_power_plan(PowerPlanContext& context, PowerPlanControlState& state,
                                     Instant now) {
  // Set before reading, so a failed read is not retried sooner either.
  state.next_check = now + kActivePlanCheckPeriod;
  auto active = active_power_plan_guid(context.power);
  if (!active) return Err<Failure>{active.error()};
  // Without an applied plan there is no switch of ours to be overridden, so a different active
  // plan is merely recorded as observed.
  const bool changed = state.applied_plan && !power_plan_texts_equal(*state.applied_plan, *active);
  state.last_observed_plan = *active;
  if (!changed) return {};
  // Someone else switched: never switch back over their choice.
  state.applied_plan.reset();
  state.original_plan.reset();
  state.switched_to_plan.reset();
  state.last_switch_attempt.reset();
  // Clearing engaged is what lets the cleanup below delete the managed copy; a set
  // cleanup_deadline still holds it back.
  if (state.adaptive_plan) state.adaptive_plan->engaged = false;
  // A cleanup failure becomes the result of the check, although the new observation is already
  // stored and the saved plans are gone. An error here therefore does not mean that the state is
  // unchanged.
  return cleanup_inactive_adaptive_plan(context, state);
}

Result<void> cleanup_inactive_adaptive_plan(PowerPlanContext& context,
                                            PowerPlanControlState& state) {
  if (!state.adaptive_plan || state.adaptive_plan->engaged || state.cleanup_deadline) return {};
  // Read afresh rather than taken from last_observed_plan, since this function can be called
  // without a check before it. When the managed copy turns out to be active, the record stays for
  // a later attempt.
  auto active = active_power_plan_guid(context.power);
  if (!active) return Err<Failure>{active.error()};
  if (power_plan_texts_equal(*active, state.adaptive_plan->plan_guid))
    return fail(std::string(kAdaptiveCleanupDeferredText));
  auto deleted = delete_power_plan(context.power, state.adaptive_plan->plan_guid);
  if (!deleted) return deleted;
  state.adaptive_plan.reset();
  return {};
}

Result<void> restore_original_power_plan(PowerPlanContext& context, PowerPlanControlState& state,
                                         Instant now) {
  if (auto checked = check_active_power_plan(context, state, now); !checked) return checked;
  // The check itself may have deleted the managed copy after an outside switch, in which case
  // nothing is left to do.
  if (!state.adaptive_plan) return {};
  // Both failure returns below put the record back; otherwise the managed copy could stay on the
  // machine with nothing here remembering it.
  ManagedAdaptivePlan record = std::move(*state.adaptive_plan);
  state.adaptive_plan.reset();

  // A set cleanup_deadline also brings in a copy that was never marked engaged, because it may be
  // the active plan all the same.
  if (record.engaged || state.cleanup_deadline) {
    if (same_plan(state.last_observed_plan, record.plan_guid)) {
      auto switched =
          switch_active_power_plan(context, record.restore_plan_guid, PlanSwitch::Restore);
      if (!switched) {
        state.adaptive_plan = std::move(record);
        return Err<Failure>{switched.error()};
      }
      state.last_observed_plan = power_plan_state_text(record.restore_plan_guid);
      // If rules had switched from A to B and the adaptive copy was made from B, applied_plan
      // becomes B again, and the stop can still go from B to A. Without a rule-driven switch it
      // becomes unset.
      state.applied_plan = state.switched_to_plan;
      // Cleared before the deletion, so a record put back after a failed deletion no longer claims
      // to be in use.
      record.engaged = false;
    } else {
      const bool was_engaged = record.engaged;
      record.engaged = false;
      // A setup that never engaged and left its restore plan active did not disturb the rules'
      // switch, so their saved plans are kept. With restore plan A, observing A keeps them, while
      // observing another plan C drops them.
      const bool abandoned_setup = !was_engaged && state.cleanup_deadline &&
                                   same_plan(state.last_observed_plan, record.restore_plan_guid);
      if (!abandoned_setup) {
        state.applied_plan.reset();
        state.original_plan.reset();
        state.switched_to_plan.reset();
      }
    }
  }

  auto deleted = delete_power_plan(context.power, record.plan_guid);
  if (!deleted) {
    state.adaptive_plan = std::move(record);
    return deleted;
  }
  // Stays set when the deletion fails, so the next attempt goes through the block above again.
  state.cleanup_deadline.reset();
  return {};
}

std::string power_plan_failure_key(std::string_view plan) {
  if (auto text = canonical_power_plan_text(plan)) return std::move(*text);
  return ascii_lowercase(trim_unicode_white_space(plan));
}

void mark_power_plan_switch_failed(PowerPlanControlState& state, std::string_view plan) {
  PlanFailureCount& count = state.switch_failures[power_plan_failure_key(plan)];
  // One more step past 255 would wrap the count to 0 and make the plan look as if it had never
  // failed.
  if (count.failures < 255) ++count.failures;
}

void clear_power_plan_switch_failure(PowerPlanControlState& state, std::string_view plan) {
  state.switch_failures.erase(power_plan_failure_key(plan));
}

// Leaves applied_plan alone, so the next check can still notice a switch away from it.
void forget_power_plan_restore_state(PowerPlanControlState& state) {
  state.original_plan.reset();
  state.switched_to_plan.reset();
}

Result<std::string> switch_power_plan_for_rule(PowerPlanContext& context,
                                               PowerPlanControlState& state,
                                               std::string_view wanted) {
  bool journal_failed = false;
  auto previous = switch_plan(context, wanted, plan_switch_from_state(state), journal_failed);
  if (!previous) {
    // The program's own journal failing says nothing about the plan.
    if (!journal_failed) mark_power_plan_switch_failed(state, wanted);
    return previous;
  }
  // Someone else had switched since our last switch: its return point no longer holds.
  if (state.applied_plan && !power_plan_texts_equal(*state.applied_plan, *previous))
    forget_power_plan_restore_state(state);
  // When rules go from A to B and then to C, A stays the original. If the user picked D after B,
  // the switch to C finds D as the previous plan, drops A above and saves D here.
  if (!state.original_plan) state.original_plan = *previous;
  const std::string plan = power_plan_state_text(wanted);
  state.switched_to_plan = plan;
  state.last_observed_plan = plan;
  state.applied_plan = plan;
  clear_power_plan_switch_failure(state, wanted);
  if (power_plan_texts_equal(*state.original_plan, plan)) forget_power_plan_restore_state(state);
  return previous;
}

std::optional<std::string> switch_back_to_original_power_plan(PowerPlanContext& context,
                                                              PowerPlanControlState& state) {
  if (!state.original_plan || !state.switched_to_plan ||
      !same_plan(state.last_observed_plan, *state.switched_to_plan)) {
    // A plan is missing, or someone else chose one meanwhile: theirs stays.
    forget_power_plan_restore_state(state);
    return std::nullopt;
  }
  const std::string original = *state.original_plan;
  auto switched = switch_active_power_plan(context, original, PlanSwitch::Restore);
  if (!switched)
    return "Cannot restore original power plan " + original + ": " + switched.error().message;
  state.last_observed_plan = power_plan_state_text(original);
  // The program no longer holds a plan of its own, so a later check takes a different active plan
  // as a plain observation.
  state.applied_plan.reset();
  forget_power_plan_restore_state(state);
  return std::nullopt;
}

std::optional<std::string> restore_power_plans_at_stop(PowerPlanContext& context,
                                                       PowerPlanControlState& state, Instant now) {
  // Failures are collected rather than returned at once, so trouble with the adaptive plan does
  // not keep the original plan from being tried.
  std::vector<std::string> failures;
  if (auto restored = restore_original_power_plan(context, state, now); !restored)
    failures.push_back("restore adaptive power plan: " + restored.error().message);
  // A failed reading proves nothing about who chose the active plan, and the journal still leads
  // back to the original: the saved plans stay for the next attempt.
  auto checked = check_active_power_plan(context, state, now);
  if (!checked) {
    failures.push_back("restore original power plan: " + checked.error().message);
  } else if (auto failure = switch_back_to_original_power_plan(context, state)) {
    failures.push_back(std::move(*failure));
  }

  if (failures.empty()) return std::nullopt;
  std::string text;
  for (const std::string& failure : failures) {
    if (!text.empty()) text += "; ";
    text += failure;
  }
  return text;
}

}  // namespace quellmark
