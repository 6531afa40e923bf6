/*
 * Defines modules that throw random control operations at a simulated machine, and the test that
 * runs them together with the suspension modules. For each process a module registers tracked
 * values: closures that read and write the fake attribute, tell whether the instance still lives,
 * and show what a restore after a crash would leave. Each act then draws one operation, runs it
 * against the module's own state and returns a line of text. That state lasts from step to step,
 * so releases and retries meet whatever earlier, partly failed steps left behind.
 */
#include "control/fault_injection.h"

#include <gtest/gtest.h>

#include "control/efficiency_mode.h"
#include "control/gpu_priority_control.h"
#include "control/io_priority_control.h"
#include "control/memory_priority_control.h"
#include "control/priority_boost_control.h"
#include "control/priority_class_control.h"
#include "control/thread_priority.h"

namespace quellmark::testing {

namespace {

using O = ControlOwner;

// Puts the version above bit 32, the control mask in bits 16 to 31 and the state mask in bits 0 to
// 15. Version 1, control 5, state 1 gives 4294967296 + 327680 + 1 = 4295294977. Both masks must
// fit in 16 bits, or their bits would run into the field above.
std::int64_t encode_throttling(std::uint32_t version, std::uint32_t control, std::uint32_t state) {
  return (static_cast<std::int64_t>(version) << 32) | (static_cast<std::int64_t>(control) << 16) |
         state;
}

// Turns a journaled value into the same integer that the module's `get` yields for the attribute,
// so the two can be compared. A change to how a module encodes its attribute has to be made here
// as well.
std::int64_t encode(const ProcessValue& value) {
  return std::visit(
      [](const auto& v) -> std::int64_t {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ProcessValue::PowerThrottling>) {
          return encode_throttling(v.version, v.control_mask, v.state_mask);
        } else if constexpr (std::is_same_v<V, ProcessValue::CpuSets>) {
          std::int64_t hash = 1469598103934665603;
          for (std::uint32_t id : v.value)
            hash = (hash ^ id) * 1099511628211;
          return hash;
        } else if constexpr (std::is_same_v<V, ProcessValue::DynamicPriorityBoost>) {
          // Matches the 1 and 0 that PriorityBoostModule derives from `boost_disabled`.
          return v.value ? 1 : 0;
        } else {
          return static_cast<std::int64_t>(v.value);
        }
      },
      value.value);
}

// One property of the current instance of `pid`.
struct ProcessProperty {
  std::string name;  // as in journal keys
  std::function<std::int64_t(const FakeAttributes&)> get;
  // Receives the integer form, so each module casts or unpacks it back to the attribute's own
  // type.
  std::function<void(FakeAttributes&, std::int64_t)> set;
  // Reads the property from the state that a simulated restore leaves, in the same integer form as
  // `get`.
  std::function<std::int64_t(const FakeRestoreProcessState&)> restored;
  std::vector<std::int64_t> standard_values;
  // Makes a value from a running number that lies outside `standard_values`, so it can't be
  // mistaken for a usual one. Null where the property has no room for such values.
  std::function<std::int64_t(std::uint64_t)> synthetic_value;
};

// Binds one property to the instance that has `pid` now. The process must exist, since its
// creation time is read at once and stays in the closures as the instance's identity.
void track_property(Episode& episode, std::uint32_t pid, ProcessProperty property) {
  FakeProcess* process = episode.machine.processes.find(pid);
  const std::uint64_t creation = process->creation_time;
  // The closures keep references to the machine's fakes, not copies, so the machine must outlive
  // the tracked value.
  FakeProcessControl& control = episode.machine.control;
  FakeProcesses& processes = episode.machine.processes;
  TrackedValue value;
  value.key = episode.machine.process_key(pid, property.name);
  value.what = process->exe_file + " (" + std::to_string(pid) + ") " + property.name;
  // A pid can be given to a new process. Comparing the creation time makes this value count as
  // gone then, instead of passing to the newcomer.
  value.alive = [&processes, pid, creation] {
    FakeProcess* p = processes.find(pid);
    return p && p->creation_time == creation;
  };
  // Reading and writing go by pid alone, so they concern this instance only while `alive` is true.
  value.read = [&control, pid, get = property.get] { return get(control.attributes(pid)); };
  value.write = [&control, pid, set = property.set](std::int64_t v) {
    set(control.attributes(pid), v);
  };
  value.after_crash = [pid, creation, restored = property.restored](
                          FakeRecoveryRestore& view) -> std::optional<std::int64_t> {
    // An empty result means the restored view has no such instance: the pid is missing or belongs
    // to a process with another creation time.
    auto found = view.processes.find(pid);
    if (found == view.processes.end() || found->second.creation_time != creation) {
      return std::nullopt;
    }
    return restored(found->second);
  };
  value.standard_values = std::move(property.standard_values);
  value.synthetic_value = std::move(property.synthetic_value);
  // Gives both the value to restore and the value the program expects to find in place. Entries of
  // other kinds give an empty list. The property isn't compared here, so the entry's key has to be
  // matched by whoever calls this.
  value.journal_values = [](const RecoveryEntry& entry) -> std::vector<std::int64_t> {
    const auto* e = std::get_if<RecoveryEntry::Process>(&entry.value);
    if (!e) return {};
    return {encode(e->original), encode(e->expected)};
  };
  episode.track(std::move(value));
}

template <class T>
const T& pick(Episode& episode, std::initializer_list<T> items) {
  // The reference points into the caller's temporary list, which dies at the end of the full
  // expression. Callers must copy the item at once, as `const O owner = pick(...)` does. The list
  // must not be empty.
  return *(items.begin() + episode.dice.below(items.size()));
}

BoundMode plain_mode(Episode& episode) {
  // Three bounds are offered here, while the priority claims of PriorityEfficiencyModule cast a
  // number from 0 to 5 to BoundMode and so reach more of them.
  return pick(episode, {BoundMode::Exact, BoundMode::RaiseOnly, BoundMode::LowerOnly});
}

std::string outcome_text(const ControlResult<ApplyOutcome>& result) {
  if (!result) return "fails: " + result.error().text();
  // Indexed by the enumerator's number, so the names must stay in the order of ApplyOutcome, and a
  // new outcome needs a name here.
  static constexpr const char* kNames[] = {"Applied", "AlreadySet", "NotNeeded", "Superseded"};
  return kNames[static_cast<int>(*result)];
}

std::string report_text(const RestoreReport& report) {
  return std::to_string(report.restored) + " restored, " + std::to_string(report.failures.size()) +
         " failed";
}

std::string result_text(const Result<void>& result) {
  return result ? "ok" : "fails: " + result.error().message;
}

// Sets, releases and retries I/O priorities for three competing owners. Releases keep a random set
// of targets, so a release usually hits some of the earlier applications and spares others.
class IoPriorityModule final : public FuzzedModule {
 public:
  std::string name() const override { return "I/O Priority"; }
  void track_process(Episode& episode, std::uint32_t pid) override {
    // Standard values are 0 to 4 and synthetic ones start at 10, so the two ranges don't meet.
    track_property(
        episode, pid,
        {"io_priority",
         [](const FakeAttributes& a) { return a.io_priority; },
         [](FakeAttributes& a, std::int64_t v) { a.io_priority = static_cast<std::uint32_t>(v); },
         [](const FakeRestoreProcessState& s) { return s.io_priority; },
         {0, 1, 2, 3, 4},
         [](std::uint64_t n) { return static_cast<std::int64_t>(10 + n); }});
  }
  std::string act(Episode& episode) override {
    ControlContext& context = episode.machine.context;
    const std::size_t roll = episode.dice.below(100);
    auto pid = episode.random_live_pid();
    // Without a living process a roll below 55 falls through to the release branch, so the step
    // still does something. The other modules order their branches with the same effect.
    if (roll < 55 && pid) {
      const O owner = pick(episode, {O::IoPriority, O::AdaptiveEngine, O::ProcessList});
      const IoPriorityRequest request{episode.target_of(*pid), plain_mode(episode),
                                      static_cast<std::uint8_t>(episode.dice.below(5)), owner};
      // The Process List's request goes straight to the apply function, while the two automatic
      // owners go through the policy variant. Both work on the same `state_`, so a manual value
      // and an automatic one can meet on one process.
      auto result = owner == O::ProcessList
                        ? apply_io_priority(context, state_, request, true)
                        : apply_io_priority_policy(context, state_, request, true);
      return "apply level " + std::to_string(request.level) + " to " + std::to_string(*pid) + ": " +
             outcome_text(result);
    }
    if (roll < 80) {
      return "release: " + report_text(release_unwanted_io_priority_targets(
                               context, state_, episode.random_wanted_set(), episode.now));
    }
    if (roll < 92) {
      // The report lists failures alone, so "0 failed" covers both a successful retry and one that
      // found nothing pending.
      const auto failures = retry_pending_io_priority_releases(context, state_, episode.now);
      return "retry: " + std::to_string(failures.size()) + " failed";
    }
    return "restore all: " + result_text(restore_all_io_priorities(context, state_));
  }

 private:
  // Carries the records from one step to the next. Were it rebuilt per step, the release and
  // restore branches would find nothing to undo.
  IoPriorityState state_;
};

// Works like the I/O module with levels 0 to 5, but has no retry step: rolls of 60 to 87 release
// and the last twelve restore everything.
class GpuPriorityModule final : public FuzzedModule {
 public:
  std::string name() const override { return "GPU Priority"; }
  void track_process(Episode& episode, std::uint32_t pid) override {
    // Synthetic values start at 20, well above the standard 0 to 5.
    track_property(
        episode, pid,
        {"gpu_priority",
         [](const FakeAttributes& a) { return a.gpu_priority; },
         [](FakeAttributes& a, std::int64_t v) { a.gpu_priority = static_cast<std::int32_t>(v); },
         [](const FakeRestoreProcessState& s) { return s.gpu_priority; },
         {0, 1, 2, 3, 4, 5},
         [](std::uint64_t n) { return static_cast<std::int64_t>(20 + n); }});
  }
  std::string act(Episode& episode) override {
    ControlContext& context = episode.machine.context;
    const std::size_t roll = episode.dice.below(100);
    auto pid = episode.random_live_pid();
    if (roll < 60 && pid) {
      const O owner = pick(episode, {O::GpuPriority, O::AdaptiveEngine, O::ProcessList});
      const GpuPriorityRequest request{episode.target_of(*pid), plain_mode(episode),
                                       static_cast<std::uint8_t>(episode.dice.below(6)), owner};
      auto result = owner == O::ProcessList
                        ? apply_gpu_priority(context, state_, request, true)
                        : apply_gpu_priority_policy(context, state_, request, true);
      return "apply level " + std::to_string(request.level) + " to " + std::to_string(*pid) + ": " +
             outcome_text(result);
    }
    if (roll < 88) {
      return "release: " + report_text(release_unwanted_gpu_priority_targets(
                               context, state_, episode.random_wanted_set()));
    }
    return "restore all: " + result_text(restore_all_gpu_priorities(context, state_));
  }

 private:
  GpuPriorityState state_;
};

// Differs from its neighbours in that automatic owners file claims in `state_` first and the claim
// in force is applied afterwards. Reconciling later works on those stored claims, one owner at a
// time.
class MemoryPriorityModule final : public FuzzedModule {
 public:
  std::string name() const override { return "Memory Priority"; }
  void track_process(Episode& episode, std::uint32_t pid) override {
    // The standard attribute values run from 1 to 5 while request levels run from 0 to 4, so a
    // level in the step's text isn't the number that is tracked.
    track_property(episode, pid,
                   {"memory_priority",
                    [](const FakeAttributes& a) { return a.memory_priority; },
                    [](FakeAttributes& a, std::int64_t v) {
                      a.memory_priority = static_cast<std::uint32_t>(v);
                    },
                    [](const FakeRestoreProcessState& s) { return s.memory_priority; },
                    {1, 2, 3, 4, 5},
                    [](std::uint64_t n) { return static_cast<std::int64_t>(20 + n); }});
  }
  std::string act(Episode& episode) override {
    ControlContext& context = episode.machine.context;
    const std::size_t roll = episode.dice.below(100);
    auto pid = episode.random_live_pid();
    if (roll < 55 && pid) {
      // The pass files its owner's claim; the claim in force is applied.
      const O owner = pick(episode, {O::MemoryPriority, O::AdaptiveEngine});
      const MemoryPriorityRequest request{episode.target_of(*pid), plain_mode(episode),
                                          static_cast<std::uint8_t>(episode.dice.below(5)), owner};
      const ProcessClaimKey key = process_claim_key(request.target);
      (owner == O::MemoryPriority ? state_.defaults_claims : state_.engine_claims)[key] = request;
      // A defaults claim outranks the engine's. If the defaults hold level 1 and the engine now
      // claims 3, level 1 is applied and the 3 stays stored. When the defaults are the claiming
      // owner, this is the request just filed.
      const MemoryPriorityRequest in_force =
          state_.defaults_claims.count(key) ? state_.defaults_claims[key] : request;
      return "claim level " + std::to_string(request.level) + " on " + std::to_string(*pid) + ": " +
             outcome_text(apply_memory_priority(context, state_, in_force, true));
    }
    if (roll < 65 && pid) {
      // The manual path stores no claim: the request goes directly to the apply function, whatever
      // claims are on file for the process.
      const MemoryPriorityRequest request{episode.target_of(*pid), BoundMode::Exact,
                                          static_cast<std::uint8_t>(episode.dice.below(5)),
                                          O::ProcessList};
      return "manual level on " + std::to_string(*pid) + ": " +
             outcome_text(apply_memory_priority(context, state_, request, true));
    }
    if (roll < 90) {
      const O owner = pick(episode, {O::MemoryPriority, O::AdaptiveEngine});
      return "reconcile: " + report_text(reconcile_memory_priority_claims(
                                 context, state_, owner, episode.random_wanted_set()));
    }
    return "restore all: " + result_text(restore_all_memory_priorities(context, state_));
  }

 private:
  MemoryPriorityState state_;
};

class PriorityBoostModule final : public FuzzedModule {
 public:
  std::string name() const override { return "Dynamic Priority Boost"; }
  void track_process(Episode& episode, std::uint32_t pid) override {
    // Two values only: another program's change is unambiguous only while one is unseen.
    track_property(episode, pid,
                   {"dynamic_priority_boost",
                    [](const FakeAttributes& a) { return a.boost_disabled ? 1 : 0; },
                    [](FakeAttributes& a, std::int64_t v) { a.boost_disabled = v != 0; },
                    [](const FakeRestoreProcessState& s) { return s.boost_disabled ? 1 : 0; },
                    {0, 1},
                    nullptr});
  }
  std::string act(Episode& episode) override {
    ControlContext& context = episode.machine.context;
    const std::size_t roll = episode.dice.below(100);
    auto pid = episode.random_live_pid();
    if (roll < 60 && pid) {
      const O owner = pick(episode, {O::DynamicPriorityBoost, O::AdaptiveEngine, O::ProcessList});
      // Seven requests in ten disable the boost; the others enable it, so a release can also
      // follow a request in the opposite direction.
      const PriorityBoostRequest request{episode.target_of(*pid), episode.dice.chance(0.7), owner};
      auto result = owner == O::ProcessList
                        ? apply_priority_boost(context, state_, request, true)
                        : apply_priority_boost_policy(context, state_, request, true);
      return std::string(request.disable ? "disable" : "enable") + " on " + std::to_string(*pid) +
             ": " + outcome_text(result);
    }
    if (roll < 88) {
      return "release: " + report_text(release_unwanted_priority_boost_targets(
                               context, state_, episode.random_wanted_set()));
    }
    // An optional text: having a value means failure here, the reverse of the Result that
    // result_text handles.
    auto text = restore_all_priority_boosts(context, state_);
    return "restore all: " + (text ? "fails: " + *text : std::string("ok"));
  }

 private:
  PriorityBoostState state_;
};

// Priority class and power throttling: the claims of several owners, the Process List's direct
// writes and Efficiency Mode.
class PriorityEfficiencyModule final : public FuzzedModule {
 public:
  std::string name() const override { return "Priority and Efficiency"; }
  // Has a higher weight than the single-property modules because two properties and several owners
  // give it more combinations to cover.
  int weight() const override { return 3; }
  void track_process(Episode& episode, std::uint32_t pid) override {
    std::vector<std::int64_t> classes(PRIORITY_CLASS_VALUES.begin(), PRIORITY_CLASS_VALUES.end());
    // Synthetic classes start at 0x10000, above the Windows priority class values, so they don't
    // coincide with a class that the control code sets.
    track_property(episode, pid,
                   {"priority_class", [](const FakeAttributes& a) { return a.priority_class; },
                    [](FakeAttributes& a, std::int64_t v) {
                      a.priority_class = static_cast<std::uint32_t>(v);
                    },
                    [](const FakeRestoreProcessState& s) { return s.priority_class; }, classes,
                    [](std::uint64_t n) { return static_cast<std::int64_t>(0x10000 + n); }});
    // Version and both masks are tracked together as one number, so a change to any bit of them
    // shows up as a changed value.
    track_property(
        episode, pid,
        {"power_throttling",
         [](const FakeAttributes& a) {
           const auto& t = a.power_throttling;
           return encode_throttling(t.version, t.control_mask, t.state_mask);
         },
         [](FakeAttributes& a, std::int64_t v) {
           // Undoes encode_throttling field by field: 4295294977 gives version 1, control 5 and
           // state 1 again.
           a.power_throttling = {static_cast<std::uint32_t>(v >> 32),
                                 static_cast<std::uint32_t>((v >> 16) & 0xFFFF),
                                 static_cast<std::uint32_t>(v & 0xFFFF)};
         },
         [](const FakeRestoreProcessState& s) {
           const auto& t = s.power_throttling;
           return encode_throttling(t.version, t.control_mask, t.state_mask);
         },
         {encode_throttling(1, 0, 0), encode_throttling(1, 1, 0), encode_throttling(1, 1, 1),
          encode_throttling(1, 4, 4), encode_throttling(1, 5, 1), encode_throttling(1, 5, 5)},
         [](std::uint64_t n) {
           // Bit 0x80 of the control mask is absent from the standard values, so the results stand
           // apart from them. The low seven bits of n go to control and the next eight to state: n
           // = 130 gives control 0x82 and state 1. Results repeat after 32768 numbers.
           return encode_throttling(1, 0x80 | static_cast<std::uint32_t>(n & 0x7F),
                                    static_cast<std::uint32_t>((n >> 7) & 0xFF));
         }});
  }

  std::string act(Episode& episode) override {
    ControlContext& context = episode.machine.context;
    const ControlClock::time_point now = episode.now;
    // Shares per hundred: priority claim 22, throttling claim 10, manual class 8, efficiency mode
    // 25, release of priority claims 8, engine throttling 5, background efficiency 7, retry 9,
    // restore of everything 6. Without a living process the rolls below 65 fall through to the
    // release of priority claims.
    const std::size_t roll = episode.dice.below(100);
    auto pid = episode.random_live_pid();
    if (roll < 22 && pid) {
      const O owner = pick(episode, {O::BackgroundEfficiency, O::ProcessPriority, O::AdaptiveEngine,
                                     O::AdaptiveEngineProcessFocusPriority});
      // Class and bound are both cast from a number below 6, so the draw covers every pairing of
      // the two.
      const PriorityClassRequest request{episode.target_of(*pid),
                                         static_cast<PriorityClassIndex>(episode.dice.below(6)),
                                         static_cast<BoundMode>(episode.dice.below(6)), owner};
      return "priority claim on " + std::to_string(*pid) + ": " +
             outcome_text(submit_automatic_priority_claim(context, state_, request, true));
    }
    if (roll < 32 && pid) {
      const PowerThrottlingRequest request{
          episode.target_of(*pid), static_cast<std::uint8_t>(episode.dice.below(2)),
          pick(episode, {O::BackgroundEfficiency, O::AdaptiveEngine})};
      return "throttling claim on " + std::to_string(*pid) + ": " +
             outcome_text(submit_automatic_power_throttling_claim(context, state_, request, true));
    }
    if (roll < 40 && pid) {
      const PriorityClassRequest request{episode.target_of(*pid),
                                         static_cast<PriorityClassIndex>(episode.dice.below(6)),
                                         BoundMode::Exact, O::ProcessList};
      return "manual class on " + std::to_string(*pid) + ": " +
             outcome_text(apply_priority_class(context, state_, request, true));
    }
    if (roll < 65 && pid) return efficiency_mode(episode, *pid);
    if (roll < 73) {
      // Background Efficiency isn't among these owners, because its claims on class and throttling
      // are released together by a branch of their own below.
      const O owner = pick(
          episode, {O::ProcessPriority, O::AdaptiveEngine, O::AdaptiveEngineProcessFocusPriority});
      std::set<ProcessClaimKey> keep;
      // Each claim of the owner is kept with probability 0.3 and the others are released, so a
      // pass often ends with some targets kept and some dropped.
      for (const ProcessClaimKey& key : owner_claim_keys(state_.priority_claims, owner)) {
        if (episode.dice.chance(0.3)) keep.insert(key);
      }
      return "release priority claims: " +
             claims_text(release_priority_claims_of_owner(context, state_, owner, keep, now));
    }
    if (roll < 78) {
      return "release engine throttling: " +
             claims_text(release_adaptive_engine_power_throttling_claims(context, state_, now));
    }
    if (roll < 85) {
      return "release background efficiency: " +
             claims_text(release_background_efficiency_claims(context, state_, now));
    }
    if (roll < 94) {
      return "retry: " + claims_text(retry_priority_rearbitrations(context, state_, now));
    }
    // A value is the failure text and an empty optional is success, as with the priority boosts.
    auto text = restore_all_priority_efficiency(context, state_);
    return "restore all: " + (text ? "fails: " + *text : std::string("ok"));
  }

 private:
  static std::string claims_text(const ClaimReleaseReport& report) {
    return std::to_string(report.released) + " released, " +
           std::to_string(report.failures.size()) + " failed";
  }

  // What the Background Efficiency pass and the Process List action do before Efficiency Mode.
  std::string efficiency_mode(Episode& episode, std::uint32_t pid) {
    ControlContext& context = episode.machine.context;
    const std::size_t caller = episode.dice.below(3);  // background, manual on, manual off
    const ProcessTarget target = episode.target_of(pid);
    const std::string what = std::string(caller == 0   ? "background efficiency"
                                         : caller == 1 ? "efficiency mode on"
                                                       : "efficiency mode off") +
                             " for " + std::to_string(pid) + ": ";
    const O owner = caller == 0 ? O::BackgroundEfficiency : O::ProcessList;
    const bool ignore_timer = episode.dice.chance(0.3);
    // Only the background caller files claims, and it does so before the process is opened. If the
    // open or a later read fails, the claims stay in `state_` and later arbitration has to cope
    // with them.
    if (caller == 0) {
      const ProcessClaimKey key = process_claim_key(target);
      set_owner_claim(
          state_.priority_claims, owner, key,
          PriorityClassRequest{target, PriorityClassIndex::Idle, BoundMode::Exact, owner});
      set_owner_claim(
          state_.power_throttling_claims, owner, key,
          PowerThrottlingRequest{target, static_cast<std::uint8_t>(ignore_timer), owner});
    }
    auto opened = open_process_for_control(context, target, true, AccessProfile::PropertyWrite);
    if (!opened) return what + "open fails: " + opened.error().text();
    const OpenedProcessKey key = opened->key;
    // Old records must be gone before the lookups further down, or the original of an earlier
    // instance could be taken as the base for this one. A failure at any of these steps ends the
    // action before anything is written to the process.
    if (auto purged = purge_stale_priority_class_records(context, state_, key); !purged) {
      return what + purged.error().text();
    }
    if (auto purged = purge_stale_power_throttling_records(context, state_, key); !purged) {
      return what + purged.error().text();
    }
    auto current_class = get_priority_class(context.control, *opened->handle);
    if (!current_class) return what + current_class.error().text();
    auto current = get_power_throttling(context.control, *opened->handle);
    if (!current) return what + current.error().text();
    // Gets the value just read, and runs before the record is looked up. If the record is dropped
    // because the value has changed since, the lookup finds nothing and the current state serves
    // as the starting point.
    if (auto forgotten = forget_priority_class_if_changed(context, state_, key, *current_class);
        !forgotten) {
      return what + forgotten.error().text();
    }
    if (auto forgotten = forget_power_throttling_if_changed(context, state_, key, *current);
        !forgotten) {
      return what + forgotten.error().text();
    }
    // Points into the record maps, so it is used up in the lines below, before
    // apply_efficiency_mode gets the chance to change them.
    const AppliedValueRecord* class_record = find(state_.priority_class.records, key);
    const AppliedValueRecord* throttling_record = find(state_.power_throttling_records, key);
    // With a record, the start is the state from before the program's change. The current state
    // may already carry that change, and building on it would make it look like the process's own
    // setting.
    const PowerThrottlingState base =
        throttling_record ? unpack_power_throttling(throttling_record->original) : *current;
    // Stands for the background caller and for switching on; switching off replaces it below.
    std::uint32_t wanted_class = 0x40;
    PowerThrottlingState wanted = wanted_power_throttling(base, ignore_timer);
    if (caller == 1) {
      // Sets bit 0 in both masks and keeps the others: control 4, state 4 becomes control 5, state
      // 5.
      wanted = {1, base.control_mask | 1u, base.state_mask | 1u};
    } else if (caller == 2) {
      // Switching off goes back to the original only when the record is the Process List's own. A
      // record of another owner, or none, leads to the fixed class instead.
      wanted_class =
          class_record && class_record->owner == O::ProcessList ? class_record->original : 0x20;
      // Without a record of its own, it works from the current state, keeps bit 0 under control
      // and clears it in the state mask: control 5, state 5 becomes control 5, state 4.
      wanted = throttling_record && throttling_record->owner == O::ProcessList
                   ? unpack_power_throttling(throttling_record->original)
                   : PowerThrottlingState{1, current->control_mask | 1u, current->state_mask & ~1u};
    }
    // The opened process is moved into the call, so `opened` must not be used after this. The
    // class and the state read earlier go along as the values found in place.
    return what +
           outcome_text(apply_efficiency_mode(context, state_, std::move(*opened), *current_class,
                                              *current, wanted_class, wanted, owner));
  }

  // Null when the program has no record for this instance. The pointer stays good only until its
  // record is erased.
  static const AppliedValueRecord* find(const AppliedRecords& records,
                                        const OpenedProcessKey& key) {
    auto found = records.find(key);
    return found == records.end() ? nullptr : &found->second;
  }

  // Shared by the automatic claims, the manual writes and Efficiency Mode, so each of these paths
  // meets the records and claims the others left.
  PriorityEfficiencyState state_;
};

// Tracks the priority of single threads instead of a process property, and besides applying and
// releasing it also starts and ends threads between operations. An apply can thus find threads
// that weren't there last time and miss some that were.
class ThreadPriorityModule final : public FuzzedModule {
 public:
  std::string name() const override { return "Thread Priority"; }
  int weight() const override { return 2; }
  void track_process(Episode& episode, std::uint32_t pid) override {
    const std::size_t count = 1 + episode.dice.below(3);
    for (std::size_t i = 0; i < count; ++i)
      start_thread(episode, pid);
  }
  std::string act(Episode& episode) override {
    ThreadControlContext& context = episode.thread_context;
    const std::size_t roll = episode.dice.below(100);
    auto pid = episode.random_live_pid();
    if (roll < 50 && pid) {
      const O owner = pick(episode, {O::ThreadPriority, O::AdaptiveEngine, O::ProcessList});
      const ThreadPriorityRequest request{
          episode.target_of(*pid),
          pick(episode, {ApplyBound::Exact, ApplyBound::RaiseOnly, ApplyBound::LowerOnly}),
          static_cast<ThreadPriorityLevel>(1 + episode.dice.below(7)), owner};
      // Made anew for each apply. A cache kept across steps could still list threads that have
      // ended since and lack those that have started.
      ThreadSnapshotCache cache;
      auto result = apply_thread_priority(context, state_, cache, request, true);
      return "apply level " + std::to_string(static_cast<int>(request.level)) + " to " +
             std::to_string(*pid) + ": " +
             (result ? std::to_string(result->changed) + " changed, " +
                           std::to_string(result->unchanged) + " unchanged, " +
                           std::to_string(result->skipped) + " skipped"
                     : "fails: " + result.error().text());
    }
    if (roll < 70) {
      return "release: " + report_text(release_unwanted_thread_priority_targets(
                               context, state_, episode.random_wanted_set(), episode.now));
    }
    if (roll < 80) {
      return "retry: " +
             report_text(retry_pending_thread_priority_releases(context, state_, episode.now));
    }
    // With no living process, rolls of 80 to 87 go on to the branch that ends a thread.
    if (roll < 88 && pid) {
      episode.note_machine_change();
      return "thread " + std::to_string(start_thread(episode, *pid)) + " starts";
    }
    if (roll < 94) {
      std::vector<FakeThread*> running;
      for (auto& thread : episode.threads.table) {
        if (!thread->ended) running.push_back(thread.get());
      }
      if (running.empty()) return "no thread to end";
      FakeThread& thread = *running[episode.dice.below(running.size())];
      // The entry stays in the table marked as ended, which is what start_thread looks for when it
      // reuses an id.
      thread.ended = true;
      episode.note_machine_change();
      return "thread " + std::to_string(thread.thread_id) + " ends";
    }
    auto restored = restore_all_thread_priorities(context, state_);
    return "restore all: " + result_text(restored);
  }

 private:
  // Hides the free report_text inside this class, because thread operations return a report type
  // of their own.
  static std::string report_text(const ThreadRestoreReport& report) {
    return std::to_string(report.restored) + " restored, " +
           std::to_string(report.failures.size()) + " failed";
  }

  std::uint32_t start_thread(Episode& episode, std::uint32_t pid) {
    // Now and then an ended thread's id is used again.
    std::uint32_t tid = next_thread_id_++;
    // Each ended thread gets a chance of 0.2 in table order, and the first hit lends its id. The
    // number already taken from the counter is then simply skipped.
    for (auto& thread : episode.threads.table) {
      if (thread->ended && episode.dice.chance(0.2)) {
        tid = thread->thread_id;
        break;
      }
    }
    // Zero fills two of the five places, so about four threads in ten start there.
    static constexpr std::int32_t kStarting[] = {0, 0, 1, -1, 2};
    FakeThread& thread = episode.threads.add(tid, pid, kStarting[episode.dice.below(5)]);
    // Unique within the module, so two threads that share an id can still be told apart.
    thread.creation_time = next_thread_creation_++;
    const std::uint64_t creation = thread.creation_time;
    FakeProcess* process = episode.machine.processes.find(pid);
    const std::uint64_t process_creation = process->creation_time;
    FakeThreadControl& threads = episode.threads;
    FakeProcesses& processes = episode.machine.processes;

    TrackedValue value;
    value.key = episode.machine.thread_key(pid, thread);
    value.what = process->exe_file + " (" + std::to_string(pid) + ") thread " + std::to_string(tid);
    // Four things must hold: the process and the thread both exist as the same instances, and the
    // thread hasn't ended. A reused pid or thread id fails on the creation time.
    value.alive = [&threads, &processes, pid, tid, creation, process_creation] {
      FakeProcess* p = processes.find(pid);
      FakeThread* t = threads.find(tid);
      return p && p->creation_time == process_creation && t && !t->ended &&
             t->creation_time == creation;
    };
    // The lookup isn't checked for null, so this may be called only while `alive` is true.
    value.read = [&threads, tid] { return threads.find(tid)->priority; };
    value.write = [&threads, tid](std::int64_t v) {
      threads.find(tid)->priority = static_cast<std::int32_t>(v);
    };
    value.after_crash = [pid, tid,
                         creation](FakeRecoveryRestore& view) -> std::optional<std::int64_t> {
      auto process = view.processes.find(pid);
      if (process == view.processes.end()) return std::nullopt;
      auto found = process->second.threads.find(tid);
      // A thread that reused the id has another creation time and gives no value, so its priority
      // isn't taken for this one's.
      if (found == process->second.threads.end() || found->second.creation_time != creation) {
        return std::nullopt;
      }
      return found->second.priority;
    };
    value.standard_values = {-15, -2, -1, 0, 1, 2, 15};
    // Starts at 16, just above the highest standard priority of 15.
    value.synthetic_value = [](std::uint64_t n) { return static_cast<std::int64_t>(16 + n); };
    value.journal_values = [](const RecoveryEntry& entry) -> std::vector<std::int64_t> {
      // Other kinds of entry, such as the suspension of a thread, give no values and so don't
      // count towards the priority.
      const auto* e = std::get_if<RecoveryEntry::ThreadPriority>(&entry.value);
      if (!e) return {};
      return {e->original, e->expected};
    };
    episode.track(std::move(value));
    return tid;
  }

  ThreadPriorityState state_;
  std::uint32_t next_thread_id_ = 20000;
  // Another range than in ThreadFallbackModule, so a thread of one module can't share both id and
  // creation time with a thread of the other, even when an id is reused.
  std::uint64_t next_thread_creation_ = 134000000000000000ull;
};

}  // namespace

// Builds fresh objects on each call. The modules keep records and claims of the machine they
// worked on, so they can't be carried over to another episode.
std::vector<std::unique_ptr<FuzzedModule>> all_control_modules() {
  std::vector<std::unique_ptr<FuzzedModule>> modules;
  modules.push_back(std::make_unique<IoPriorityModule>());
  modules.push_back(std::make_unique<GpuPriorityModule>());
  modules.push_back(std::make_unique<MemoryPriorityModule>());
  modules.push_back(std::make_unique<PriorityBoostModule>());
  modules.push_back(std::make_unique<PriorityEfficiencyModule>());
  modules.push_back(std::make_unique<ThreadPriorityModule>());
  // Taken by reference because the unique_ptrs can't be copied; each is moved out of the temporary
  // vector, which lives until the loop ends.
  for (auto& module : suspension_modules())
    modules.push_back(std::move(module));
  return modules;
}

namespace {

TEST(ControlFaultInjection, EveryChangeInPlaceStaysJournaledThroughRandomFailures) {
  // Passes the function itself, not a finished list, so that new modules can be made whenever they
  // are needed.
  expect_episodes_hold(1, 16, 250, all_control_modules);
}

}  // namespace

}  // namespace quellmark::testing
