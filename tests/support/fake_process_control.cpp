/*
 * Simulates reading and changing process attributes such as priorities, affinity and CPU Sets.
 * Each call on a process first goes through scripted, which counts it, runs the test's hook and
 * may fail it, and then through instance, which finds the attributes of the process behind the
 * handle. Setters then pass the wanted value through an optional hook that decides what is really
 * kept, so a test can play a system that accepts a write and stores something else. Attributes
 * belong to a process id together with its creation time, so a reused id starts afresh.
 */
#include "support/fake_process_control.h"

#include <algorithm>
#include <atomic>

#include "support/win32_codes.h"

namespace quellmark::testing {

namespace {

platform::OsError error_for(std::uint32_t code) {
  return process_seam_error(code, "Windows error " + std::to_string(code));
}

// A failed query or change of an information class.
platform::OsError class_error_for(std::uint32_t code) {
  // Code and text stay as error_for made them; only the kind is reclassified. The power throttling
  // calls use this, while memory priority keeps the plain error.
  platform::OsError error = error_for(code);
  error.kind = platform::information_class_error_kind(code);
  return error;
}

}  // namespace

// Counts from 1, so 0 stays free to mark a slot without an owner. The counter is atomic, so
// controls built on different threads still get distinct serials.
std::uint64_t FakeProcessControl::next_serial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// One place per (control, process id, creation time): the instance's own slot when this control
// holds it, else the map.
FakeAttributes& FakeProcessControl::attributes_of(FakeProcess& process, std::uint64_t creation) {
  FakeProcess::ControlSlot& slot = process.control_slot;
  const std::pair<std::uint32_t, std::uint64_t> key{process.pid, creation};
  // The slot is claimed only if the map doesn't hold this instance yet; otherwise the attributes
  // would live in two places and earlier changes would seem lost. The first control to touch a
  // process gets its slot, and a second control on the same process table finds it taken and uses
  // its own map.
  if (slot.owner == 0 && !instances_.contains(key)) {
    slot.owner = serial_;
    slot.creation_time = creation;
  }
  if (slot.owner == serial_ && slot.creation_time == creation) return slot.attributes;
  // Creates default attributes on first use. References to elements of an unordered_map survive a
  // rehash, so the result stays usable while other instances are added.
  return instances_[key];
}

FakeAttributes& FakeProcessControl::attributes(std::uint32_t pid) {
  FakeProcess* process = processes_.find(pid);
  // An unknown id gets an entry under creation time 0, so the caller always receives a reference.
  if (!process) return instances_[{pid, 0}];
  return attributes_of(*process, process->creation_time);
}

// Null when the process table can't give the handle's times, which callers report as an invalid
// handle. Going by the handle's own creation time keeps an old handle on its own process after the
// id has been reused.
FakeAttributes* FakeProcessControl::instance(platform::ProcessHandle& process) {
  auto times = processes_.times(process);
  if (!times) return nullptr;
  return &attributes_of(FakeProcesses::process_of(process), times->creation);
}

// Returns the code this call must fail with, or nothing to let it go on. Callers run it before
// looking at the handle, so a scripted failure wins over an invalid handle and the call is counted
// either way.
std::optional<std::uint32_t> FakeProcessControl::scripted(std::string_view call,
                                                          std::uint32_t pid) {
  if (record_calls) ++calls[std::string(call)];
  // Runs before refusals and failures are read, so the hook can add an entry that already affects
  // this very call.
  if (before_call) before_call(std::string(call), pid);
  if (!refusals.empty()) {
    if (auto refused = refusals.find(std::make_pair(std::string(call), pid));
        refused != refusals.end()) {
      // A refusal returns before the queue is touched, so queued failures wait for a later call.
      return refused->second;
    }
  }
  if (failures.empty()) return std::nullopt;
  auto found = failures.find(std::string(call));
  if (found == failures.end() || found->second.empty()) return std::nullopt;
  const std::uint32_t code = found->second.front();
  // Each call uses up one entry, a 0 included. With {5, 0} queued under "SetPriorityClass", the
  // first call fails with 5, the second succeeds, and later ones succeed because the list is
  // empty.
  found->second.erase(found->second.begin());
  if (code == 0) return std::nullopt;
  return code;
}

// Returns the value the caller must keep, which is the wanted one unless the stored hook says
// otherwise. Reached only after the scripted and handle checks, so writes doesn't count failed
// calls.
std::uint32_t FakeProcessControl::store(std::string_view call, std::uint32_t old,
                                        std::uint32_t wanted) {
  ++writes;
  return stored ? stored(std::string(call), old, wanted) : wanted;
}

platform::OsResult<std::uint32_t> FakeProcessControl::priority_class(
    platform::ProcessHandle& process) {
  if (auto code = scripted("GetPriorityClass", process.pid())) return Err{error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  return attributes->priority_class;
}

platform::OsResult<void> FakeProcessControl::set_priority_class(platform::ProcessHandle& process,
                                                                std::uint32_t value) {
  if (auto code = scripted("SetPriorityClass", process.pid())) return Err{error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  attributes->priority_class = store("SetPriorityClass", attributes->priority_class, value);
  return {};
}

platform::OsResult<bool> FakeProcessControl::priority_boost_disabled(
    platform::ProcessHandle& process) {
  if (auto code = scripted("GetProcessPriorityBoost", process.pid())) return Err{error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  return attributes->boost_disabled;
}

platform::OsResult<void> FakeProcessControl::set_priority_boost_disabled(
    platform::ProcessHandle& process, bool disabled) {
  if (auto code = scripted("SetProcessPriorityBoost", process.pid())) return Err{error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  attributes->boost_disabled =
      store("SetProcessPriorityBoost", attributes->boost_disabled, disabled) != 0;
  return {};
}

platform::OsResult<std::uint32_t> FakeProcessControl::memory_priority(
    platform::ProcessHandle& process) {
  if (auto code = scripted("GetMemoryPriority", process.pid())) return Err{error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  return attributes->memory_priority;
}

platform::OsResult<void> FakeProcessControl::set_memory_priority(platform::ProcessHandle& process,
                                                                 std::uint32_t value) {
  if (auto code = scripted("SetMemoryPriority", process.pid())) return Err{error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  attributes->memory_priority = store("SetMemoryPriority", attributes->memory_priority, value);
  return {};
}

platform::OsResult<platform::PowerThrottlingValue> FakeProcessControl::power_throttling_state(
    platform::ProcessHandle& process) {
  if (auto code = scripted("GetProcessInformation", process.pid()))
    return Err{class_error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  return attributes->power_throttling;
}

platform::OsResult<void> FakeProcessControl::set_power_throttling_state(
    platform::ProcessHandle& process, const platform::PowerThrottlingValue& value) {
  if (auto code = scripted("SetProcessInformation", process.pid()))
    return Err{class_error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  // Counted here because this value is a structure and can't go through store, which handles
  // 32-bit numbers. The affinity and CPU Sets writes do the same.
  ++writes;
  attributes->power_throttling =
      stored_throttling ? stored_throttling(attributes->power_throttling, value) : value;
  return {};
}

platform::NtValue FakeProcessControl::io_priority(platform::ProcessHandle& process) {
  // The native-style calls return the scripted number as a raw status instead of an OsError; 0 is
  // success. The value beside a failing status is just a filler.
  if (auto status = scripted("GetIoPriority", process.pid())) return {*status, 0};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return {0xC0000008, 0};
  return {0, attributes->io_priority};
}

std::uint32_t FakeProcessControl::set_io_priority(platform::ProcessHandle& process,
                                                  std::uint32_t value) {
  if (auto status = scripted("SetIoPriority", process.pid())) return *status;
  FakeAttributes* attributes = instance(process);
  if (!attributes) return 0xC0000008;
  attributes->io_priority = store("SetIoPriority", attributes->io_priority, value);
  return 0;
}

platform::NtValue FakeProcessControl::gpu_priority(platform::ProcessHandle& process) {
  if (auto status = scripted("GetGpuPriority", process.pid())) return {*status, 0};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return {0xC0000008, 0};
  return {0, static_cast<std::uint32_t>(attributes->gpu_priority)};
}

std::uint32_t FakeProcessControl::set_gpu_priority(platform::ProcessHandle& process,
                                                   std::int32_t value) {
  if (auto status = scripted("SetGpuPriority", process.pid())) return *status;
  FakeAttributes* attributes = instance(process);
  if (!attributes) return 0xC0000008;
  // The hook takes unsigned numbers, so the signed priority is cast there and back: -1 goes in as
  // 0xFFFFFFFF and comes out as -1 again. A hook that clamps must allow for this form.
  attributes->gpu_priority = static_cast<std::int32_t>(
      store("SetGpuPriority", static_cast<std::uint32_t>(attributes->gpu_priority),
            static_cast<std::uint32_t>(value)));
  return 0;
}

// Has no process, so it bypasses scripted: neither calls nor before_call sees it. Results are used
// up one per call, and an empty list means success.
std::uint32_t FakeProcessControl::adjust_base_priority_privilege() {
  ++privilege_calls;
  if (privilege_results.empty()) return 0;
  const std::uint32_t code = privilege_results.front();
  privilege_results.erase(privilege_results.begin());
  return code;
}

platform::OsResult<platform::AffinityMasks> FakeProcessControl::affinity_masks(
    platform::ProcessHandle& process) {
  if (auto code = scripted("GetProcessAffinityMask", process.pid())) return Err{error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  // A process whose affinity was never set follows the system mask, 0xFF by default, including
  // later changes to it. Once written, it keeps its own mask.
  return platform::AffinityMasks{attributes->affinity.value_or(system_affinity_mask),
                                 system_affinity_mask};
}

platform::OsResult<void> FakeProcessControl::set_affinity_mask(platform::ProcessHandle& process,
                                                               std::uint64_t mask) {
  if (auto code = scripted("SetProcessAffinityMask", process.pid())) return Err{error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  ++writes;
  // The hook receives the mask in effect, so before the first write old is the system mask and not
  // an empty value.
  const std::uint64_t old = attributes->affinity.value_or(system_affinity_mask);
  attributes->affinity = stored_affinity ? stored_affinity(old, mask) : mask;
  return {};
}

platform::OsResult<std::vector<std::uint32_t>> FakeProcessControl::default_cpu_sets(
    platform::ProcessHandle& process) {
  if (auto code = scripted("GetProcessDefaultCpuSets", process.pid())) return Err{error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  // The reported hook changes only this answer; the held list stays as written, so a test can make
  // the read-back differ from what was stored.
  return reported_cpu_sets ? reported_cpu_sets(attributes->default_cpu_sets)
                           : attributes->default_cpu_sets;
}

platform::OsResult<void> FakeProcessControl::set_default_cpu_sets(
    platform::ProcessHandle& process, const std::vector<std::uint32_t>& ids) {
  if (auto code = scripted("SetProcessDefaultCpuSets", process.pid())) return Err{error_for(*code)};
  FakeAttributes* attributes = instance(process);
  if (!attributes) return Err{error_for(win32::kInvalidHandle)};
  ++writes;
  // An empty list of ids is stored like any other and replaces the previous one.
  attributes->default_cpu_sets =
      stored_cpu_sets ? stored_cpu_sets(attributes->default_cpu_sets, ids) : ids;
  return {};
}

}  // namespace quellmark::testing
