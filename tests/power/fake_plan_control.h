/*
 * Implements the plan control interface over a PowerApi and keeps its whole state in public
 * fields, so a test can prepare and inspect it directly. A switch stores the GUID read back in
 * both applied and last_observed; a later check that reads something else treats the plan as
 * changed from outside, disengages the copy and tries to delete it. Restoring runs that same check
 * first, then returns to the recorded plan if the copy was still active, and deletes the copy.
 */
#pragma once

// A power plan control for the upkeep's tests, on the simulated power schemes: switches (without
// a journal) and verifies by reading back, watches the active plan every 10 s, deletes an
// inactive copy and gives the copy up, as the real control does.

#include <optional>
#include <string>

#include "power/adaptive_plan_upkeep.h"
#include "platform/power_api.h"

namespace quellmark::testing {

class FakePlanControl final : public AdaptivePlanControl {
 public:
  explicit FakePlanControl(platform::PowerApi& power) : power_(power) {}

  std::optional<AdaptivePlanRecord> adaptive_plan() const override { return plan; }
  void set_adaptive_plan(std::optional<AdaptivePlanRecord> record) override {
    plan = std::move(record);
  }
  std::optional<Instant> cleanup_deadline() const override { return deadline; }
  void set_cleanup_deadline(std::optional<Instant> at) override { deadline = at; }

  // With no check made yet, one is due at once.
  bool active_plan_check_due(Instant now) const override { return !next_check || now >= *next_check; }

  Result<void> check_active_power_plan(Instant now) override {
    ++checks;
    // Moved ahead before the read, so a failed read also waits 10 s for its next turn.
    next_check = now + std::chrono::seconds(10);
    auto active = active_power_plan_guid(power_);
    if (!active) return Err<Failure>{active.error()};
    const bool changed = applied && !power_plan_texts_equal(*applied, *active);
    last_observed = *active;
    if (!changed) return {};
    // Disengaging the record is what lets the cleanup below delete the copy, because an engaged
    // one is kept.
    applied.reset();
    if (plan) plan->engaged = false;
    return cleanup_inactive_adaptive_plan();
  }

  Result<void> cleanup_inactive_adaptive_plan() override {
    // A set deadline also holds the copy back from deletion here.
    if (!plan || plan->engaged || deadline) return {};
    auto active = active_power_plan_guid(power_);
    if (!active) return Err<Failure>{active.error()};
    // The record stays in place on this failure, so a later call can still find and delete the
    // copy.
    if (power_plan_texts_equal(*active, plan->plan_guid))
      return fail("Inactive Adaptive plan is currently active; cleanup deferred.");
    auto deleted = delete_power_plan(power_, plan->plan_guid);
    if (!deleted) return deleted;
    plan.reset();
    return {};
  }

  Result<void> restore_original_power_plan(Instant now) override {
    // This check may itself delete the copy and clear the record, hence the test for an empty plan
    // right after it.
    if (auto checked = check_active_power_plan(now); !checked) return checked;
    if (!plan) return {};
    // The record is moved out while the work runs, and both failing paths below put it back.
    AdaptivePlanRecord record = std::move(*plan);
    plan.reset();
    // Switches back only if the copy was the plan last seen active; a plan chosen by someone else
    // is left alone.
    if ((record.engaged || deadline) && last_observed &&
        power_plan_texts_equal(*last_observed, record.plan_guid)) {
      if (auto back = set_active_power_plan(power_, record.restore_plan_guid); !back) {
        plan = std::move(record);
        return back;
      }
      last_observed = record.restore_plan_guid;
      applied.reset();
      // If the deletion below fails, the record returns as not engaged, matching the switch that
      // already happened.
      record.engaged = false;
    }
    auto deleted = delete_power_plan(power_, record.plan_guid);
    if (!deleted) {
      plan = std::move(record);
      return deleted;
    }
    deadline.reset();
    return {};
  }

  void observe_plan_before_copy(std::string_view active) override {
    if (applied && !power_plan_texts_equal(*applied, active)) {
      ++forgotten_restore_states;
      applied.reset();
    }
    last_observed = std::string(active);
  }

  Result<void> switch_to_adaptive_plan(std::string_view wanted) override {
    // A failed switch or read leaves applied and last_observed as they were.
    if (auto set = set_active_power_plan(power_, wanted); !set)
      return fail("Power plan application failed: " + set.error().message);
    auto read = active_power_plan_guid(power_);
    if (!read) return fail("Power plan verification failed: " + read.error().message);
    last_observed = applied = *read;
    return {};
  }

  std::optional<AdaptivePlanRecord> plan;
  std::optional<Instant> deadline;
  std::optional<Instant> next_check;
  std::optional<std::string> last_observed;
  std::optional<std::string> applied;
  int checks = 0;
  int forgotten_restore_states = 0;

 private:
  // Held by reference, so the power API must outlive this control.
  platform::PowerApi& power_;
};

}  // namespace quellmark::testing
