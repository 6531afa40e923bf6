#pragma once

// The crash-recovery journal: what one change was, on which instance, and the messages that carry
// it to the watchdog as one JSON object per line.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"
#include "observation/process_identity.h"

namespace quellmark {

// The journaled process properties; the order is the variant order of ProcessValue.
enum class ProcessProperty : std::uint8_t {
  priority_class,
  power_throttling,
  affinity,
  cpu_sets,
  dynamic_priority_boost,
  io_priority,
  gpu_priority,
  memory_priority,
};

// The name used in journal keys and messages.
std::string_view process_property_name(ProcessProperty property);
// The `property` text on the wire (differs from the name only for the boost kind).
std::string_view process_property_wire_tag(ProcessProperty property);

// Default CPU Set id lists compare as sets: ascending, without duplicates.
std::vector<std::uint32_t> normalized_cpu_set_ids(std::vector<std::uint32_t> ids);

namespace process_value {
struct PriorityClass {
  std::uint32_t value = 0;
  friend bool operator==(const PriorityClass&, const PriorityClass&) = default;
};
struct PowerThrottling {
  std::uint32_t version = 0;
  std::uint32_t control_mask = 0;
  std::uint32_t state_mask = 0;
  friend bool operator==(const PowerThrottling&, const PowerThrottling&) = default;
};
struct Affinity {
  std::uint64_t value = 0;
  friend bool operator==(const Affinity&, const Affinity&) = default;
};
struct CpuSets {
  std::vector<std::uint32_t> value;
  friend bool operator==(const CpuSets&, const CpuSets&) = default;
};
// True when dynamic boosting is disabled.
struct DynamicPriorityBoost {
  bool value = false;
  friend bool operator==(const DynamicPriorityBoost&, const DynamicPriorityBoost&) = default;
};
struct IoPriority {
  std::uint32_t value = 0;
  friend bool operator==(const IoPriority&, const IoPriority&) = default;
};
struct GpuPriority {
  std::uint32_t value = 0;
  friend bool operator==(const GpuPriority&, const GpuPriority&) = default;
};
struct MemoryPriority {
  std::uint32_t value = 0;
  friend bool operator==(const MemoryPriority&, const MemoryPriority&) = default;
};
}  // namespace process_value

struct ProcessValue {
  using PriorityClass = process_value::PriorityClass;
  using PowerThrottling = process_value::PowerThrottling;
  using Affinity = process_value::Affinity;
  using CpuSets = process_value::CpuSets;
  using DynamicPriorityBoost = process_value::DynamicPriorityBoost;
  using IoPriority = process_value::IoPriority;
  using GpuPriority = process_value::GpuPriority;
  using MemoryPriority = process_value::MemoryPriority;

  using Variant = std::variant<PriorityClass, PowerThrottling, Affinity, CpuSets,
                               DynamicPriorityBoost, IoPriority, GpuPriority, MemoryPriority>;
  Variant value;

  ProcessProperty property() const { return static_cast<ProcessProperty>(value.index()); }
  friend bool operator==(const ProcessValue&, const ProcessValue&) = default;
};

namespace recovery_entry {
struct Process {
  ProcessIdentity identity;
  ProcessValue original;
  ProcessValue expected;
  friend bool operator==(const Process&, const Process&) = default;
};
struct ThreadPriority {
  ProcessIdentity process;
  std::uint32_t thread_id = 0;
  std::uint64_t thread_creation_time = 0;
  std::int32_t original = 0;
  std::int32_t expected = 0;
  friend bool operator==(const ThreadPriority&, const ThreadPriority&) = default;
};
struct ThreadSuspension {
  ProcessIdentity process;
  std::uint32_t thread_id = 0;
  std::uint64_t thread_creation_time = 0;
  std::uint16_t original_suspend_count = 0;
  std::uint16_t expected_suspend_count = 0;
  friend bool operator==(const ThreadSuspension&, const ThreadSuspension&) = default;
};
struct PowerPlan {
  std::string original_guid;
  std::string expected_guid;
  friend bool operator==(const PowerPlan&, const PowerPlan&) = default;
};
struct SuspendedJob {
  std::string name;
  ProcessIdentity process;
  friend bool operator==(const SuspendedJob&, const SuspendedJob&) = default;
};
}  // namespace recovery_entry

struct RecoveryEntry {
  using Process = recovery_entry::Process;
  using ThreadPriority = recovery_entry::ThreadPriority;
  using ThreadSuspension = recovery_entry::ThreadSuspension;
  using PowerPlan = recovery_entry::PowerPlan;
  using SuspendedJob = recovery_entry::SuspendedJob;

  using Variant = std::variant<Process, ThreadPriority, ThreadSuspension, PowerPlan, SuspendedJob>;
  Variant value;

  friend bool operator==(const RecoveryEntry&, const RecoveryEntry&) = default;
};

namespace recovery_command {
struct Begin {
  std::uint64_t id = 0;
  RecoveryEntry entry;
  friend bool operator==(const Begin&, const Begin&) = default;
};
struct Commit {
  std::uint64_t id = 0;
  friend bool operator==(const Commit&, const Commit&) = default;
};
struct Cancel {
  std::uint64_t id = 0;
  friend bool operator==(const Cancel&, const Cancel&) = default;
};
struct ForgetProcess {
  std::uint32_t process_id = 0;
  std::uint64_t creation_time = 0;
  ProcessValue value;
  friend bool operator==(const ForgetProcess&, const ForgetProcess&) = default;
};
struct ForgetThreadPriority {
  std::uint32_t process_id = 0;
  std::uint64_t process_creation_time = 0;
  std::uint32_t thread_id = 0;
  std::uint64_t thread_creation_time = 0;
  friend bool operator==(const ForgetThreadPriority&, const ForgetThreadPriority&) = default;
};
struct ForgetThreadSuspension {
  std::uint32_t process_id = 0;
  std::uint64_t process_creation_time = 0;
  std::uint32_t thread_id = 0;
  std::uint64_t thread_creation_time = 0;
  friend bool operator==(const ForgetThreadSuspension&, const ForgetThreadSuspension&) = default;
};
struct ForgetJob {
  std::string name;
  friend bool operator==(const ForgetJob&, const ForgetJob&) = default;
};
}  // namespace recovery_command

struct RecoveryCommand {
  using Begin = recovery_command::Begin;
  using Commit = recovery_command::Commit;
  using Cancel = recovery_command::Cancel;
  using ForgetProcess = recovery_command::ForgetProcess;
  using ForgetThreadPriority = recovery_command::ForgetThreadPriority;
  using ForgetThreadSuspension = recovery_command::ForgetThreadSuspension;
  using ForgetJob = recovery_command::ForgetJob;

  using Variant = std::variant<Begin, Commit, Cancel, ForgetProcess, ForgetThreadPriority,
                               ForgetThreadSuspension, ForgetJob>;
  Variant value;

  friend bool operator==(const RecoveryCommand&, const RecoveryCommand&) = default;
};

// Compact JSON without the line feed. Cannot fail with these records; the failure path is a guard.
Result<std::string> write_recovery_command(const RecoveryCommand& command);

// One line (without its terminator) back into a command, or the reader's failure text.
Result<RecoveryCommand> read_recovery_command(std::string_view line);

}  // namespace quellmark
