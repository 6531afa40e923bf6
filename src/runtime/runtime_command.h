#pragma once

// A request from the interface for the runner to act at once on chosen processes or features,
// with the channel its one answer goes back on. The interface builds the commands, the runtime
// handle queues them, and the runner executes them in queue order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "control/process_target.h"
#include "core/result.h"
#include "features/app_suspension.h"
#include "features/memory_trim_pass.h"
#include "runtime/reply_channel.h"

namespace quellmark {

// The tag byte of a command.
enum class RuntimeCommandKind : std::uint8_t {
  SetProcessPriority = 0,
  SetEfficiencyMode = 1,
  SetPriorityBoost = 2,
  SetThreadPriority = 3,
  SetIoPriority = 4,
  SetGpuPriority = 5,
  SetMemoryPriority = 6,
  SuspendOrResume = 7,
  AppSuspensionRequest = 8,
  TrimMemoryNow = 9,
  StopProcesses = 10,
};

// Whether commands of this kind carry a list of targets (the rest carry a path or nothing).
bool runtime_command_takes_targets(RuntimeCommandKind kind);

enum class ServiceAccount : std::uint8_t { None = 0, System = 1, Unknown = 2 };
// A snapshot row's service-account mark (0 no, 1 yes, anything else unknown).
ServiceAccount service_account_of(std::uint8_t mark);

// One process instance the user selected, as the process snapshot showed it.
struct ProcessInstanceTarget {
  std::string name;             // lower-case executable file name
  std::string executable_path;  // always absolute
  std::optional<std::uint32_t> session_id;
  std::uint64_t creation_time = 0;  // FILETIME
  std::uint32_t pid = 0;
  ServiceAccount service_account = ServiceAccount::None;

  friend bool operator==(const ProcessInstanceTarget&, const ProcessInstanceTarget&) = default;
};

// A selected row the runner must leave alone: one the program may not touch (flag clear), or one
// whose identity was incomplete (flag set).
struct UnidentifiedProcessTarget {
  bool identity_unknown = false;

  friend bool operator==(const UnidentifiedProcessTarget&,
                         const UnidentifiedProcessTarget&) = default;
};

struct ProcessActionTarget {
  std::variant<ProcessInstanceTarget, UnidentifiedProcessTarget> target;

  static ProcessActionTarget identified(ProcessInstanceTarget instance) {
    return {std::move(instance)};
  }
  static ProcessActionTarget unidentified(bool identity_unknown) {
    return {UnidentifiedProcessTarget{identity_unknown}};
  }

  // The instance, or null for a marker.
  const ProcessInstanceTarget* instance() const {
    return std::get_if<ProcessInstanceTarget>(&target);
  }

  friend bool operator==(const ProcessActionTarget&, const ProcessActionTarget&) = default;
};

// The instance as the control layer names it.
ProcessTarget process_target_of(const ProcessInstanceTarget& instance);

// The outcome a marker gets, whatever the command asked.
std::string_view unidentified_target_outcome(const UnidentifiedProcessTarget& marker);

// One element per target, in target order: absent on success, else the failure text.
using ProcessActionOutcomes = std::vector<std::optional<std::string>>;

struct StopOutcome {
  enum class Kind : std::uint8_t { Terminated, NotAttempted, Failed };
  Kind kind = Kind::Terminated;
  std::string failure;  // Failed only

  static StopOutcome terminated() { return {Kind::Terminated, {}}; }
  // The target passed the preflight, but another did not.
  static StopOutcome not_attempted() { return {Kind::NotAttempted, {}}; }
  static StopOutcome failed(std::string text) { return {Kind::Failed, std::move(text)}; }

  friend bool operator==(const StopOutcome&, const StopOutcome&) = default;
};

struct StopProcessesRow {
  std::string name;
  std::string executable_path;
  std::uint64_t creation_time = 0;
  std::uint32_t pid = 0;
  StopOutcome outcome;

  friend bool operator==(const StopProcessesRow&, const StopProcessesRow&) = default;
};

struct StopProcessesReport {
  std::vector<StopProcessesRow> rows;  // one per target, in target order
  // No process was stopped because a target failed the preflight.
  bool aborted_at_preflight = false;

  friend bool operator==(const StopProcessesReport&, const StopProcessesReport&) = default;
};

// Why a queued request failed.
struct RuntimeRequestError {
  enum class Kind : std::uint8_t { Stopped = 0, WorkerExited = 1, QueueFull = 2, Failed = 3 };
  Kind kind = Kind::Stopped;
  std::string failure;  // Failed only

  static RuntimeRequestError stopped() { return {Kind::Stopped, {}}; }
  static RuntimeRequestError worker_exited() { return {Kind::WorkerExited, {}}; }
  static RuntimeRequestError queue_full() { return {Kind::QueueFull, {}}; }
  static RuntimeRequestError failed(std::string text) { return {Kind::Failed, std::move(text)}; }

  friend bool operator==(const RuntimeRequestError&, const RuntimeRequestError&) = default;
};

std::string runtime_request_error_text(const RuntimeRequestError& error);

// The success value of a command: per-target outcomes for tags 0 to 7, the report for
// StopProcesses, App Suspension's status block for its requests (tag 8), Memory Trim's block for
// a trim-now (tag 9).
using RuntimeCommandSuccess =
    std::variant<ProcessActionOutcomes, StopProcessesReport, AppSuspensionStatus,
                 MemoryTrimStatus>;
using RuntimeCommandReply = Result<RuntimeCommandSuccess, RuntimeRequestError>;
using RuntimeReplySender = OneShotSender<RuntimeCommandReply>;
using RuntimeReplyReceiver = OneShotReceiver<RuntimeCommandReply>;

struct RuntimeCommand {
  RuntimeCommandKind kind = RuntimeCommandKind::TrimMemoryNow;
  // The wanted level or choice; its meaning depends on the kind, unused for tags 9 and 10.
  std::uint8_t level = 0;
  // Targets, an executable path (AppSuspensionRequest), or nothing (TrimMemoryNow).
  std::variant<std::monostate, std::vector<ProcessActionTarget>, std::string> payload;
  RuntimeReplySender reply;

  // Tags 0 to 7 and 10.
  static RuntimeCommand for_targets(RuntimeCommandKind kind, std::uint8_t level,
                                    std::vector<ProcessActionTarget> targets,
                                    RuntimeReplySender reply);
  static RuntimeCommand app_suspension_request(std::string executable_path, bool freeze,
                                               RuntimeReplySender reply);
  static RuntimeCommand trim_memory_now(RuntimeReplySender reply);

  // The targets, or null when the command carries none.
  const std::vector<ProcessActionTarget>* targets() const {
    return std::get_if<std::vector<ProcessActionTarget>>(&payload);
  }
  const std::string* executable_path() const { return std::get_if<std::string>(&payload); }

  // Answers on the reply channel; an answer nobody waits for any more is dropped silently.
  void answer(RuntimeCommandReply reply_value);
};

// The status blocks the commands of one cycle produced, for the runner to publish.
struct RuntimeCommandResults {
  // The block of the last App Suspension request.
  std::optional<AppSuspensionStatus> app_suspension;
  // The block of the last trim-now.
  std::optional<MemoryTrimStatus> memory_trim;
};

}  // namespace quellmark
