// Randomised fault injection over CPU allocation (affinity and CPU Sets) and the active power
// plan on the simulated machine. Fixed seeds drive thousands of steps of claims, releases,
// restores, external changes, exits and plan switches, with failures of reads, writes,
// read-backs, begins, commits, cancels, forgets and compensations, now and then a write and a
// read in the same step. After every step a crash is simulated: a watchdog that saw exactly the
// commands the program's watchdog accepted restores a copy of the machine, and every value must
// then be its original (the value before the program touched it, or the last value someone else
// set). A sticky transport failure ends the episode.
//
// The step generator (`next_fault_step`) and the invariant (`crash_restores_originals`) stand
// apart from the driver so they can join the other control modules' episodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "control/control_fixture.h"
#include "control/cpu_allocation_control.h"
#include "control/power_plan_control.h"
#include "control/scripted_journal.h"
#include "recovery/power_plans.h"
#include "recovery/recovery_watchdog.h"
#include "support/fake_power_api.h"
#include "support/fake_recovery_restore.h"
#include "support/memory_pipe.h"

namespace quellmark {
namespace {

using O = ControlOwner;
using Rng = std::mt19937_64;

// Program masks stay within the low eight processors and external ones always touch the high
// eight, so a value someone else set is never mistaken for one of the program's.
constexpr std::uint64_t kSystemMask = 0xFFFF;
constexpr std::uint32_t kFirstCpuSet = 256;
const std::vector<std::string> kRulePlans = {"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c",
                                             "a1841308-3541-4fab-bc81-f71556f20b4a",
                                             "e9a42b02-d5df-448d-aa00-03f14749eb61"};
const std::vector<std::string> kUserPlans = {"381b4222-f694-41f0-9685-ff5bb260df2e",
                                             "3af9b8d9-7c97-431d-ad78-34a8bfea439f",
                                             "1ca2b9f0-5b6c-4a47-8f19-0d7e2ad3c6aa"};

// --- The watchdog the program talks to, mirrored into a real one -----------------------------

// Answers the loopback's commands: refused ones never reach the mirror; everything else is
// handled by a real watchdog, whose restore then runs against a copy of the machine.
class MirroredWatchdog {
 public:
  MirroredWatchdog()
      : services_{{input_, output_, output_},
                  restore_,
                  paths_,
                  power_,
                  [](std::chrono::milliseconds) {}},
        watchdog_(services_) {}

  void refuse(const std::string& word) {
    std::lock_guard lock(mutex_);
    ++refusals_[word];
  }
  void garble_next() {
    std::lock_guard lock(mutex_);
    garble_ = true;
  }
  void clear_faults() {
    std::lock_guard lock(mutex_);
    refusals_.clear();
    garble_ = false;
  }

  std::string answer(const RecoveryCommand& command) {
    std::lock_guard lock(mutex_);
    const std::string reply = watchdog_.handle_line(*write_recovery_command(command) + "\n");
    if (garble_) {
      garble_ = false;
      return "garbled";  // an answer the program cannot read: its transport stops for good
    }
    (void)reply;
    return "ok";
  }

  // Refusals are decided before the watchdog sees the command.
  testing::LoopbackWatchdog::Answer answerer() {
    return [this](const RecoveryCommand& command) -> std::string {
      {
        std::lock_guard lock(mutex_);
        int& left = refusals_[testing::journal_word(command)];
        if (left > 0) {
          --left;
          return "error:refused";
        }
      }
      return answer(command);
    };
  }

  // The watchdog's restore on copies of the machine's processes and plans.
  struct Crash {
    testing::FakeRecoveryRestore processes;
    testing::FakePowerApi plans;
    Result<void> restored;
  };
  Crash crash(const testing::FakeRecoveryRestore& processes, const testing::FakePowerApi& plans) {
    std::lock_guard lock(mutex_);
    restore_ = processes;
    power_ = plans;
    Result<void> restored = watchdog_.restore();
    return Crash{restore_, power_, std::move(restored)};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> refusals_;
  bool garble_ = false;
  testing::StringReader input_{""};
  testing::StringWriter output_;
  testing::FakeRecoveryRestore restore_;
  testing::FakePowerApi power_;
  testing::FakePathResolver paths_;
  WatchdogServices services_;
  RecoveryWatchdog watchdog_;
};

// --- The step generator ------------------------------------------------------------------------

struct FaultStep {
  enum class Action {
    Claim,          // an owner claims a process and applies it when it governs
    Release,        // an owner drops some or all of its claims
    RunnerRetry,    // the runner works through the pending entries
    RestoreAll,     // automation stops
    ExternalSet,    // another tool changes a process's affinity or CPU Sets
    Exit,           // a process ends; sometimes its id comes back as a new instance
    PlanSwitch,     // a rule switches the plan
    PlanCheck,      // the 10 s check
    UserPicksPlan,  // the user picks another plan
    PlanStop,       // the stop's plan step
  };
  enum class Fault {
    None,
    Win32,          // one call, or its compensation, fails
    Misread,        // the next write stores another value (the read-back tells)
    Journal,        // the watchdog refuses a command
    Inventory,      // the CPU Set inventory cannot be read
    PlanCall,       // an activation or an active-plan read fails
    PlanElsewhere,  // an activation ends on another plan
    Sticky,         // the transport stops for good
  };
  // One call of a Win32 or plan-call fault and its answers, one per call (0 lets a call through).
  struct Scripted {
    std::string call;
    std::vector<std::uint32_t> codes;
  };
  Action action = Action::Claim;
  Fault fault = Fault::None;
  std::uint64_t pick = 0;  // which process, owner, plan, ... decided by the driver from this
  std::uint64_t mask = 0;
  bool hard = false;
  // One call, or a write and a read of the same value together, so that a failed write, its
  // failed undo and a failed re-read can meet in one step.
  std::vector<Scripted> calls;
  std::string journal_word;
};

// One call's next one to three answers, each a failure or (with `pass` percent) a success, after
// `passing` successes.
template <class Code>
void script_call(Rng& rng, FaultStep& step, const char* call, std::size_t passing, int pass,
                 Code code) {
  FaultStep::Scripted& scripted = step.calls.emplace_back();
  scripted.call = call;
  scripted.codes.assign(passing, 0);
  for (std::size_t i = 0, count = 1 + rng() % 3; i < count; ++i)
    scripted.codes.push_back(static_cast<int>(rng() % 100) < pass ? 0 : code());
}

// A value's calls stop working partway through: every write fails, and the reads from the first,
// second or third on, so a write, its undo and the read after them fail together.
template <class Code>
void lose_access_halfway(Rng& rng, FaultStep& step, const char* write, const char* read,
                         Code code) {
  script_call(rng, step, write, 0, 0, code);
  script_call(rng, step, read, rng() % 3, 0, code);
}

FaultStep next_fault_step(Rng& rng) {
  auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
  FaultStep step;
  const int roll = static_cast<int>(rng() % 100);
  using A = FaultStep::Action;
  step.action = roll < 30   ? A::Claim
                : roll < 42 ? A::Release
                : roll < 52 ? A::RunnerRetry
                : roll < 55 ? A::RestoreAll
                : roll < 65 ? A::ExternalSet
                : roll < 70 ? A::Exit
                : roll < 82 ? A::PlanSwitch
                : roll < 88 ? A::PlanCheck
                : roll < 94 ? A::UserPicksPlan
                            : A::PlanStop;
  step.pick = rng();
  step.hard = chance(50);
  // Mostly the low eight processors; now and then one beyond the system mask (nothing usable).
  step.mask = chance(8) ? 0x10000 : (rng() % 0xFF) + 1;

  using F = FaultStep::Fault;
  if (!chance(45)) return step;
  const bool plan_action = step.action >= A::PlanSwitch;
  const int fault = static_cast<int>(rng() % 200);
  if (fault == 0) {
    step.fault = F::Sticky;
  } else if (!plan_action && fault < 100) {
    // Mostly a call of the form the step works on, so a write and its compensation can fail.
    static const char* kHard[] = {"SetProcessAffinityMask", "GetProcessAffinityMask"};
    static const char* kSoft[] = {"SetProcessDefaultCpuSets", "GetProcessDefaultCpuSets"};
    const bool hard = chance(75) ? step.hard : !step.hard;
    step.fault = F::Win32;
    const char* const* calls = hard ? kHard : kSoft;
    auto code = [&] { return chance(50) ? 5u : 31u; };
    if (chance(35)) {
      lose_access_halfway(rng, step, calls[0], calls[1], code);
    } else {
      script_call(rng, step, calls[chance(70) ? 0 : 1], 0, 30, code);
    }
  } else if (!plan_action && fault < 120) {
    step.fault = F::Misread;
  } else if (!plan_action && fault < 140) {
    step.fault = F::Inventory;
  } else if (plan_action && fault < 100) {
    step.fault = F::PlanCall;
    const auto code = [] { return 31u; };
    if (chance(35)) {
      lose_access_halfway(rng, step, "set", "get", code);
    } else {
      script_call(rng, step, chance(70) ? "set" : "get", 0, 30, code);
    }
  } else if (plan_action && fault < 120) {
    step.fault = F::PlanElsewhere;
  } else {
    // The watchdog acknowledges every cancel; a cancel fails only with the transport.
    static const char* kWords[] = {"begin", "commit", "forget"};
    step.fault = F::Journal;
    step.journal_word = kWords[rng() % 3];
  }
  return step;
}

// --- The invariant ----------------------------------------------------------------------------

// The value each property had before the program touched it, or the last one someone else set.
struct Originals {
  struct Process {
    std::uint64_t creation_time = 0;
    std::uint64_t affinity = kSystemMask;
    CpuSetIds cpu_sets;
  };
  std::map<std::uint32_t, Process> processes;
  std::string plan;
};

// After a crash at this point every live process and the active plan hold their originals.
std::optional<std::string> crash_restores_originals(MirroredWatchdog& watchdog,
                                                    testing::FakeProcesses& processes,
                                                    testing::FakeProcessControl& control,
                                                    const testing::FakePowerApi& power,
                                                    const Originals& originals) {
  testing::FakeRecoveryRestore machine;
  for (const auto& [pid, original] : originals.processes) {
    testing::FakeProcess* process = processes.find(pid);
    testing::FakeRestoreProcessState& state = machine.processes[pid];
    state.creation_time = process->creation_time;
    state.image_path = process->image_path->text;
    const testing::FakeAttributes& held = control.attributes(pid);
    state.affinity = held.affinity.value_or(kSystemMask);
    state.cpu_sets = held.default_cpu_sets;
  }
  testing::FakePowerApi plans;
  plans.schemes = power.schemes;
  plans.active = power.active;
  MirroredWatchdog::Crash crash = watchdog.crash(machine, plans);
  std::ostringstream problems;
  if (!crash.restored) problems << "restore failed: " << crash.restored.error().message << "; ";
  for (const auto& [pid, original] : originals.processes) {
    const testing::FakeRestoreProcessState& after = crash.processes.processes[pid];
    if (after.affinity != original.affinity)
      problems << pid << " affinity 0x" << std::hex << after.affinity << " (held 0x"
               << machine.processes[pid].affinity << "), original 0x" << original.affinity
               << std::dec << "; ";
    if (normalized_cpu_set_ids(after.cpu_sets) != normalized_cpu_set_ids(original.cpu_sets))
      problems << pid << " CPU Sets " << format_cpu_set_ids(after.cpu_sets) << " (held "
               << format_cpu_set_ids(machine.processes[pid].cpu_sets) << "), original "
               << format_cpu_set_ids(original.cpu_sets) << "; ";
  }
  const std::string active = format_power_plan_guid(*crash.plans.active);
  if (active != originals.plan)
    problems << "plan " << active << " (held " << format_power_plan_guid(*power.active)
             << "), original " << originals.plan << "; ";
  if (problems.str().empty()) return std::nullopt;
  return problems.str();
}

// --- The driver ---------------------------------------------------------------------------------

struct MirrorHolder {
  MirroredWatchdog mirror;
};

class Episode : public MirrorHolder, public testing::ControlFixture {
 public:
  explicit Episode(std::uint64_t seed) : ControlFixture(mirror.answerer()), rng_(seed) {
    control.system_affinity_mask = kSystemMask;
    testing::CpuSetRecordsBuilder inventory;
    for (std::uint8_t i = 0; i < 16; ++i)
      inventory.cpu_set(kFirstCpuSet + i, 0, i);
    system_.cpu_set_records = inventory.bytes;
    for (const std::string& plan : kUserPlans)
      power_.schemes.push_back({*parse_power_plan_guid(plan), plan, "", {}});
    for (const std::string& plan : kRulePlans)
      power_.schemes.push_back({*parse_power_plan_guid(plan), plan, "", {}});
    power_.active = *parse_power_plan_guid(kUserPlans[0]);
    originals_.plan = kUserPlans[0];
    for (std::uint32_t pid = 1000; pid < 1005; ++pid)
      spawn(pid);
  }

  // Runs until `steps` or a sticky failure; the first broken invariant, if any.
  std::optional<std::string> run(int steps, int& ran) {
    std::deque<std::string> recent;  // the steps before a broken one, which led there
    for (ran = 0; ran < steps; ++ran) {
      const FaultStep step = next_fault_step(rng_);
      inject(step);
      act(step);
      clear_faults();
      if (sticky()) return std::nullopt;
      const std::string done = "step " + std::to_string(ran) + " (" + describe(step) + ")";
      if (auto broken = crash_restores_originals(mirror, processes, control, power_, originals_)) {
        std::string text = done + ": " + *broken;
        for (const std::string& before : recent)
          text += "\n  after " + before;
        return text;
      }
      recent.push_front(done);
      if (recent.size() > 6) recent.pop_back();
    }
    return std::nullopt;
  }

 private:
  bool sticky() {
    std::lock_guard lock(client.mutex);
    return client.state && client.state->transport.sticky_failure.has_value();
  }

  void spawn(std::uint32_t pid) {
    testing::FakeProcess& process = processes.add(pid, "app" + std::to_string(pid) + ".exe",
                                                  "C:\\Apps\\app" + std::to_string(pid) + ".exe");
    process.creation_time = 132000000000000000ull + (++instances_) * 1000;
    Originals::Process& original = originals_.processes[pid];
    original = {process.creation_time, kSystemMask, {}};
    if (rng_() % 3 == 0) {
      original.cpu_sets = external_cpu_sets();
      control.attributes(pid).default_cpu_sets = original.cpu_sets;
    }
    control.attributes(pid).affinity = kSystemMask;
  }

  std::uint32_t pick_pid(std::uint64_t pick) {
    auto it = originals_.processes.begin();
    std::advance(it, static_cast<long>(pick % originals_.processes.size()));
    return it->first;
  }

  ProcessTarget target(std::uint32_t pid) { return target_of(pid); }

  std::uint64_t external_mask() { return 0x100u << (rng_() % 8) | (rng_() & 0xFFFF); }
  CpuSetIds external_cpu_sets() {
    CpuSetIds ids{kFirstCpuSet + 8 + static_cast<std::uint32_t>(rng_() % 8)};
    if (rng_() % 2) ids.push_back(kFirstCpuSet + static_cast<std::uint32_t>(rng_() % 16));
    if (rng_() % 4 == 0) ids.push_back(ids.front());  // Windows may repeat ids
    return ids;
  }

  void inject(const FaultStep& step) {
    using F = FaultStep::Fault;
    switch (step.fault) {
      case F::None:
        break;
      case F::Win32:
        for (const FaultStep::Scripted& scripted : step.calls)
          control.failures[scripted.call] = scripted.codes;
        break;
      case F::Misread: {
        auto once = std::make_shared<bool>(true);
        control.stored_affinity = [once](std::uint64_t, std::uint64_t wanted) {
          return std::exchange(*once, false) ? (wanted ^ 0x1) : wanted;
        };
        control.stored_cpu_sets = [once](const CpuSetIds&, const CpuSetIds& wanted) {
          if (!std::exchange(*once, false)) return wanted;
          CpuSetIds other = wanted;
          other.push_back(kFirstCpuSet + 7);
          return normalized_cpu_set_ids(other) == normalized_cpu_set_ids(wanted)
                     ? CpuSetIds{kFirstCpuSet + 6}
                     : other;
        };
        break;
      }
      case F::Journal:
        mirror.refuse(step.journal_word);
        break;
      case F::Inventory:
        system_.cpu_set_error = 31;
        break;
      case F::PlanCall:
        for (const FaultStep::Scripted& scripted : step.calls) {
          auto& codes = scripted.call == "set" ? power_.set_active_codes : power_.get_active_codes;
          codes.insert(codes.end(), scripted.codes.begin(), scripted.codes.end());
        }
        break;
      case F::PlanElsewhere:
        power_.activates_instead = *parse_power_plan_guid(kRulePlans[step.pick % 3]);
        break;
      case F::Sticky:
        mirror.garble_next();
        break;
    }
  }

  void clear_faults() {
    control.failures.clear();
    control.stored_affinity = nullptr;
    control.stored_cpu_sets = nullptr;
    system_.cpu_set_error.reset();
    power_.set_active_codes.clear();
    power_.get_active_codes.clear();
    power_.activates_instead.reset();
    mirror.clear_faults();
  }

  void apply_winner(const ProcessClaimKey& key) {
    const CpuAllocationClaim* winner = winning_cpu_allocation_claim(state_, key);
    if (!winner) return;
    const CpuAllocationClaim claim = *winner;
    CpuSetInventory inventory(system_);
    auto applied = apply_cpu_allocation(context, state_, inventory, claim, true);
    if (applied) {
      state_.pending.erase(key);
    } else if (applied.error().inventory) {
      state_.pending[key] = {PendingCpuAllocationKind::RetryAfterInventory, {}, 0, claim.owner};
    } else {
      state_.pending[key] = {PendingCpuAllocationKind::ApplyFailed, claim.method, claim.mask,
                             claim.owner};
    }
  }

  void act(const FaultStep& step) {
    using A = FaultStep::Action;
    static constexpr O kOwners[] = {O::CpuSetsSoft, O::ProcessorAffinityHard, O::AdaptiveEngine};
    const O owner = kOwners[step.pick % 3];
    switch (step.action) {
      case A::Claim: {
        const std::uint32_t pid = pick_pid(step.pick >> 8);
        const CpuAllocationClaim claim{step.hard ? CpuAllocationMethod::ProcessorAffinityHard
                                                 : CpuAllocationMethod::CpuSetsSoft,
                                       step.mask, target(pid), owner};
        const ProcessClaimKey key = process_claim_key(claim.target);
        state_.claims[owner][key] = claim;
        if (winning_cpu_allocation_claim(state_, key)->owner == owner) apply_winner(key);
        break;
      }
      case A::Release: {
        std::set<ProcessClaimKey> keep;
        if (auto claims = state_.claims.find(owner);
            claims != state_.claims.end() && (step.pick >> 8) % 2) {
          for (const auto& [key, claim] : claims->second)
            if (rng_() % 2) keep.insert(key);
        }
        (void)submit_cpu_allocation_claims(context, state_, owner, keep);
        break;
      }
      case A::RunnerRetry: {
        const auto pending = state_.pending;
        for (const auto& [key, entry] : pending) {
          if (winning_cpu_allocation_claim(state_, key)) {
            apply_winner(key);
          } else {
            CpuAllocationBatch batch;
            if (rearbitrate_cpu_allocation(context, state_, key, batch)) state_.pending.erase(key);
          }
        }
        break;
      }
      case A::RestoreAll:
        (void)restore_all_cpu_allocations(context, state_);
        break;
      case A::ExternalSet: {
        const std::uint32_t pid = pick_pid(step.pick >> 8);
        if (step.hard) {
          const std::uint64_t mask = external_mask();
          control.attributes(pid).affinity = mask;
          originals_.processes[pid].affinity = mask;
        } else {
          const CpuSetIds ids = external_cpu_sets();
          control.attributes(pid).default_cpu_sets = ids;
          originals_.processes[pid].cpu_sets = ids;
        }
        break;
      }
      case A::Exit: {
        const std::uint32_t pid = pick_pid(step.pick >> 8);
        processes.exit(pid);
        originals_.processes.erase(pid);
        spawn(step.hard ? pid : 2000 + instances_);
        break;
      }
      case A::PlanSwitch:
        decide(kRulePlans[(step.pick >> 8) % 3], (step.pick >> 16) % 2 == 1);
        break;
      case A::PlanCheck:
        (void)check_active_power_plan(plans_, plan_, now_);
        break;
      case A::UserPicksPlan: {
        const std::string& plan = kUserPlans[(step.pick >> 8) % 3];
        power_.active = *parse_power_plan_guid(plan);
        originals_.plan = plan;
        break;
      }
      case A::PlanStop:
        (void)restore_power_plans_at_stop(plans_, plan_, now_);
        break;
    }
    now_ += std::chrono::seconds(3);
  }

  // The runner's plan decision as far as the control's bookkeeping goes.
  void decide(const std::string& wanted, bool braced) {
    if (active_power_plan_check_due(plan_, now_) && !check_active_power_plan(plans_, plan_, now_))
      return;
    const std::string given = braced ? "{" + ascii_upper(wanted) + "}" : wanted;
    (void)switch_power_plan_for_rule(plans_, plan_, given);
  }

  static std::string ascii_upper(std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  }

  static std::string describe(const FaultStep& step) {
    static const char* kActions[] = {"claim",     "release",  "runner retry", "restore all",
                                     "external",  "exit",     "plan switch",  "plan check",
                                     "user plan", "plan stop"};
    static const char* kFaults[] = {"none",      "win32",     "misread",        "journal",
                                    "inventory", "plan call", "plan elsewhere", "sticky"};
    std::string text = std::string(kActions[static_cast<int>(step.action)]) + ", " +
                       (step.hard ? "hard" : "soft") + " mask " + format_affinity_mask(step.mask) +
                       ", fault " + kFaults[static_cast<int>(step.fault)];
    for (const FaultStep::Scripted& scripted : step.calls) {
      text += " " + scripted.call;
      for (const std::uint32_t code : scripted.codes)
        text += " " + std::to_string(code);
    }
    if (!step.journal_word.empty()) text += " " + step.journal_word;
    return text;
  }

  Rng rng_;
  std::uint64_t instances_ = 0;
  testing::FakeSystemInfo system_;
  testing::FakePowerApi power_;
  PowerPlanContext plans_{power_, client};
  CpuAllocationState state_;
  PowerPlanControlState plan_;
  Originals originals_;
  Instant now_ = Instant{} + std::chrono::hours(1);
};

TEST(AllocationAndPlanFaultInjection, EveryValueInPlaceLeadsTheWatchdogBackToItsOriginal) {
  const std::vector<std::uint64_t> seeds = {1,  2,  3,   5,   8,   13,  21,  34,
                                            55, 89, 144, 233, 377, 610, 987, 1597};
  struct Outcome {
    std::optional<std::string> broken;
    int ran = 0;
  };
  std::vector<Outcome> outcomes(seeds.size());
  // Episodes share nothing, so a few run side by side.
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < seeds.size();) {
        Episode episode(seeds[i]);
        outcomes[i].broken = episode.run(400, outcomes[i].ran);
      }
    });
  }
  for (std::thread& worker : workers)
    worker.join();
  int total = 0;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    EXPECT_EQ(outcomes[i].broken, std::nullopt) << "seed " << seeds[i];
    total += outcomes[i].ran;
  }
  // Sticky failures end episodes early; most steps must still have been checked.
  EXPECT_GT(total, 4000);
  std::printf("fault injection: %d steps checked\n", total);
}

}  // namespace
}  // namespace quellmark
