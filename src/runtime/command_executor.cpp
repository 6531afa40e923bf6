#include "runtime/command_executor.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "control/efficiency_mode.h"
#include "control/gpu_priority_control.h"
#include "control/io_priority_control.h"
#include "control/memory_priority_control.h"
#include "control/priority_boost_control.h"
#include "control/priority_class_control.h"
#include "control/thread_priority.h"
#include "features/app_suspension_pass.h"
#include "features/memory_trim_pass.h"
#include "observation/process_path.h"
#include "platform/process_termination.h"

namespace quellmark {

namespace {

using Kind = RuntimeCommandKind;

constexpr ActionLogFeature kSuspensionFeature = ActionLogFeature::app_suspension;
constexpr std::string_view kUnavailable = "Process actions are not available in this build.";
constexpr const char* kPriorityUnavailable =
    "This priority is not available as a Process List action.";
constexpr std::uint32_t kRealtimeClass = 0x100;
constexpr std::uint32_t kNormalClass = 0x20;
constexpr std::uint32_t kIdleClass = 0x40;

std::optional<std::string> outcome_of(const ControlError& error) { return error.text(); }

template <class Outcome>
std::optional<std::string> outcome_of(const ControlResult<Outcome>& result) {
  if (result) return std::nullopt;
  return result.error().text();
}

// One outcome per target: a marker gets its own text, an identified target what `act` says.
template <class Act>
ProcessActionOutcomes for_each_target(const std::vector<ProcessActionTarget>& targets, Act act) {
  ProcessActionOutcomes outcomes;
  outcomes.reserve(targets.size());
  for (const ProcessActionTarget& target : targets) {
    if (const ProcessInstanceTarget* instance = target.instance()) {
      outcomes.push_back(act(*instance));
    } else {
      outcomes.push_back(std::string(
          unidentified_target_outcome(std::get<UnidentifiedProcessTarget>(target.target))));
    }
  }
  return outcomes;
}

// Only the classes below the ones that can starve the machine, and never "leave alone".
std::optional<PriorityClassIndex> process_list_class(std::uint8_t level) {
  switch (static_cast<PriorityClass>(level)) {
    case PriorityClass::AboveNormal:
      return PriorityClassIndex::AboveNormal;
    case PriorityClass::Normal:
      return PriorityClassIndex::Normal;
    case PriorityClass::BelowNormal:
      return PriorityClassIndex::BelowNormal;
    case PriorityClass::Idle:
      return PriorityClassIndex::Idle;
    default:
      return std::nullopt;
  }
}

const AppliedValueRecord* record_of(const AppliedRecords& records, const OpenedProcessKey& key) {
  auto found = records.find(key);
  return found == records.end() ? nullptr : &found->second;
}

std::optional<std::string> set_efficiency_mode(PassCall& call, const ProcessTarget& target,
                                               bool on) {
  ControlContext& context = call.env.control;
  PriorityEfficiencyState& state = call.controls.priority_efficiency;
  const bool cross_session = call.settings.general.allow_cross_session_process_control;
  auto opened =
      open_process_for_control(context, target, cross_session, AccessProfile::PropertyWrite);
  if (!opened) return outcome_of(opened.error());
  const OpenedProcessKey key = opened->key;
  if (auto purged = purge_stale_priority_class_records(context, state, key); !purged)
    return outcome_of(purged.error());
  if (auto purged = purge_stale_power_throttling_records(context, state, key); !purged)
    return outcome_of(purged.error());
  auto current_class = get_priority_class(context.control, *opened->handle);
  if (!current_class) return outcome_of(current_class.error());
  if (*current_class == kRealtimeClass)
    return std::string("Realtime processes are not changed by Process List actions.");
  auto current = get_power_throttling(context.control, *opened->handle);
  if (!current) return outcome_of(current.error());
  if (auto forgot = forget_priority_class_if_changed(context, state, key, *current_class); !forgot)
    return outcome_of(forgot.error());
  if (auto forgot = forget_power_throttling_if_changed(context, state, key, *current); !forgot)
    return outcome_of(forgot.error());

  const AppliedValueRecord* class_record = record_of(state.priority_class.records, key);
  const AppliedValueRecord* throttling_record = record_of(state.power_throttling_records, key);
  std::uint32_t wanted_class = kIdleClass;
  PowerThrottlingState wanted;
  if (on) {
    const PowerThrottlingState base =
        throttling_record ? unpack_power_throttling(throttling_record->original) : *current;
    wanted = {1, base.control_mask | kThrottleExecutionSpeed,
              base.state_mask | kThrottleExecutionSpeed};
  } else {
    // Back to what the process had before the Process List changed it; a process it never
    // changed gets the normal class and throttling explicitly off.
    wanted_class = class_record && class_record->owner == ControlOwner::ProcessList
                       ? class_record->original
                       : kNormalClass;
    wanted = throttling_record && throttling_record->owner == ControlOwner::ProcessList
                 ? unpack_power_throttling(throttling_record->original)
                 : PowerThrottlingState{1, current->control_mask | kThrottleExecutionSpeed,
                                        current->state_mask & ~kThrottleExecutionSpeed};
  }
  return outcome_of(apply_efficiency_mode(context, state, std::move(*opened), *current_class,
                                          *current, wanted_class, wanted,
                                          ControlOwner::ProcessList));
}

ProcessActionOutcomes property_action(PassCall& call, const RuntimeCommand& command) {
  ControlContext& context = call.env.control;
  RunnerControls& controls = call.controls;
  const bool cross = call.settings.general.allow_cross_session_process_control;
  const std::uint8_t level = command.level;
  const auto& targets = *command.targets();
  constexpr ControlOwner kOwner = ControlOwner::ProcessList;
  switch (command.kind) {
    case Kind::SetProcessPriority: {
      const std::optional<PriorityClassIndex> index = process_list_class(level);
      return for_each_target(targets, [&](const ProcessInstanceTarget& target) {
        if (!index) return std::optional<std::string>(kPriorityUnavailable);
        const PriorityClassRequest request{process_target_of(target), *index, BoundMode::Exact,
                                           kOwner};
        return outcome_of(
            apply_priority_class(context, controls.priority_efficiency, request, cross));
      });
    }
    case Kind::SetEfficiencyMode:
      return for_each_target(targets, [&](const ProcessInstanceTarget& target) {
        return set_efficiency_mode(call, process_target_of(target), (level & 1u) != 0);
      });
    case Kind::SetPriorityBoost:
      return for_each_target(targets, [&](const ProcessInstanceTarget& target) {
        const PriorityBoostRequest request{process_target_of(target), level != 0, kOwner};
        return outcome_of(apply_priority_boost(context, controls.priority_boost, request, cross));
      });
    case Kind::SetThreadPriority: {
      if (!call.env.threads) break;
      ThreadControlContext threads{context, *call.env.threads};
      ThreadSnapshotCache cache;
      return for_each_target(targets, [&](const ProcessInstanceTarget& target) {
        const ThreadPriorityRequest request{process_target_of(target), ApplyBound::Exact,
                                            static_cast<ThreadPriorityLevel>(level), kOwner};
        return outcome_of(
            apply_thread_priority(threads, controls.thread_priority, cache, request, cross));
      });
    }
    case Kind::SetIoPriority:
      return for_each_target(targets, [&](const ProcessInstanceTarget& target) {
        const IoPriorityRequest request{process_target_of(target), BoundMode::Exact, level, kOwner};
        return outcome_of(apply_io_priority(context, controls.io_priority, request, cross));
      });
    case Kind::SetGpuPriority:
      return for_each_target(targets, [&](const ProcessInstanceTarget& target) {
        const GpuPriorityRequest request{process_target_of(target), BoundMode::Exact, level,
                                         kOwner};
        return outcome_of(apply_gpu_priority(context, controls.gpu_priority, request, cross));
      });
    case Kind::SetMemoryPriority:
      return for_each_target(targets, [&](const ProcessInstanceTarget& target) {
        const MemoryPriorityRequest request{process_target_of(target), BoundMode::Exact, level,
                                            kOwner};
        return outcome_of(apply_memory_priority(context, controls.memory_priority, request, cross));
      });
    default:
      break;
  }
  return for_each_target(targets, [](const ProcessInstanceTarget&) {
    return std::optional<std::string>(std::string(kUnavailable));
  });
}

std::optional<std::string> manual_suspend(PassCall& call, AppSuspensionScope& scope,
                                          const ProcessInstanceTarget& target) {
  AppSuspensionState& state = scope.state;
  if (state.freeze_unsupported) return SuspensionError::freeze_unsupported().text();
  const ProcessTarget process = process_target_of(target);
  SuspendedProcessEntry entry{target.name, target.executable_path, call.env.clock.now(),
                              target.creation_time, true};
  auto frozen = suspend_and_track_process(
      scope, SuspensionRequest{process, static_cast<std::uint8_t>(target.service_account)},
      std::move(entry), call.settings.general.allow_cross_session_process_control);
  if (frozen) {
    record_action(call.log, kSuspensionFeature, target.pid, target.name, ActionResult::Apply,
                  "Manually suspended process.");
    return std::nullopt;
  }
  if (frozen.error().kind == SuspensionError::Kind::FreezeUnsupported)
    state.freeze_unsupported = true;
  std::string text = frozen.error().text();
  record_action(call.log, kSuspensionFeature, target.pid, target.name, ActionResult::Fail, text);
  return text;
}

std::optional<std::string> manual_resume(PassCall& call, AppSuspensionScope& scope,
                                         const ProcessInstanceTarget& target) {
  const ProcessClaimKey key = process_claim_key(process_target_of(target));
  std::optional<SuspensionError> error;
  bool still_held = false;
  {
    auto registry = scope.registry.lock();
    auto found = registry->records.find(key);
    // A record only the CPU Limiter holds is not App Suspension's to thaw.
    if (found == registry->records.end() || found->second.app_hold == HoldState::NoHold) {
      error = SuspensionError::process_exited();
    } else {
      found->second.app_hold = HoldState::WantsThawed;
      auto thawed = thaw_suspended_process(*registry, key, true);
      if (!thawed) error = thawed.error();
    }
    still_held = error && is_pid_frozen_or_unsettled(*registry, target.pid);
  }
  if (!still_held) {
    scope.state.suspended.erase(target.pid);
    record_thawed_process(scope.state, scope.paths, target.pid, target.name, target.executable_path,
                          call.env.clock.now() + kUserInteractionThaw, ThawReason::UserInteraction);
  }
  if (!error) {
    record_action(call.log, kSuspensionFeature, target.pid, target.name, ActionResult::Restore,
                  "Manually resumed process.");
    return std::nullopt;
  }
  std::string text = error->text();
  record_action(call.log, kSuspensionFeature, target.pid, target.name, ActionResult::Fail, text);
  return text;
}

RuntimeCommandReply suspend_or_resume(PassCall& call, const RuntimeCommand& command) {
  std::optional<AppSuspensionScope> scope = app_suspension_scope(call);
  if (!scope) return err(RuntimeRequestError::failed(std::string(kSuspensionStateUnavailable)));
  const bool suspend = (command.level & 1u) != 0;
  return RuntimeCommandSuccess{
      for_each_target(*command.targets(), [&](const ProcessInstanceTarget& target) {
        return suspend ? manual_suspend(call, *scope, target) : manual_resume(call, *scope, target);
      })};
}

// A freeze request's answer from its outcome, or the status line when App Suspension could not
// run normally.
std::optional<std::string> freeze_request_failure(const AppSuspensionState& state,
                                                  const AppSuspensionStatus& status,
                                                  const std::string& path) {
  std::optional<std::string> failure;
  auto found = state.request_outcomes.find(app_key(path));
  if (found == state.request_outcomes.end()) {
    failure = "No App Suspension result was produced for " + path + ".";
  } else if (found->second.processes == 0) {
    failure = "No eligible running process matched " + path + ".";
  } else if (found->second.failures > 0) {
    failure = std::to_string(found->second.failures) + " of " +
              std::to_string(found->second.processes) + " App Suspension actions failed: " +
              found->second.error.value_or("Unknown App Suspension failure.");
  }
  if (failure && (!status.enabled || status.unsupported || status.paused))
    failure = app_suspension_status_text(status);
  return failure;
}

RuntimeCommandReply app_suspension_request(PassCall& call, const RuntimeCommand& command,
                                           RuntimeCommandResults& results) {
  const std::string path = command.executable_path() ? *command.executable_path() : std::string();
  if ((command.level & 1u) != 0) {
    AppSuspensionStatus status = run_app_suspension_pass(call, path);
    std::optional<std::string> failure =
        freeze_request_failure(call.controls.app_suspension, status, path);
    results.app_suspension = status;
    if (failure) return err(RuntimeRequestError::failed(std::move(*failure)));
    return RuntimeCommandSuccess{std::move(status)};
  }
  std::optional<AppSuspensionScope> scope = app_suspension_scope(call);
  if (!scope) return err(RuntimeRequestError::failed(std::string(kSuspensionStateUnavailable)));
  std::vector<std::uint32_t> pids;
  for (const auto& [pid, entry] : scope->state.suspended)
    if (process_paths_match(scope->paths, entry.path, path)) pids.push_back(pid);
  AppSuspensionStatus status = thaw_on_user_interaction(*scope, pids);
  results.app_suspension = status;
  return RuntimeCommandSuccess{std::move(status)};
}

std::string termination_failure(const platform::OsError& error) {
  if (error.kind == platform::OsErrorKind::AccessDenied) return "Access denied.";
  if (error.kind == platform::OsErrorKind::ProcessGone) return "Process exited.";
  return "TerminateProcess failed with error " + std::to_string(error.code) + ".";
}

// All or nothing: every target must open with the terminate right before any is ended.
RuntimeCommandReply stop_processes(PassCall& call, const RuntimeCommand& command) {
  const auto& targets = *command.targets();
  if (!call.env.termination && !targets.empty())
    return err(RuntimeRequestError::failed(std::string(kUnavailable)));
  StopProcessesReport report;
  std::vector<std::unique_ptr<platform::ProcessHandle>> handles;
  std::vector<std::optional<std::string>> preflight;
  for (const ProcessActionTarget& target : targets) {
    StopProcessesRow row;
    if (const ProcessInstanceTarget* instance = target.instance()) {
      row = {instance->name, instance->executable_path, instance->creation_time, instance->pid,
             StopOutcome::terminated()};
      auto opened = open_process_for_control(
          call.env.control, process_target_of(*instance),
          call.settings.general.allow_cross_session_process_control, AccessProfile::Terminate);
      if (opened) {
        handles.push_back(std::move(opened->handle));
        preflight.push_back(std::nullopt);
      } else {
        handles.push_back(nullptr);
        preflight.push_back(opened.error().text());
      }
    } else {
      // The interface sends identified targets only; a marker still stops the command.
      handles.push_back(nullptr);
      preflight.push_back(std::string(
          unidentified_target_outcome(std::get<UnidentifiedProcessTarget>(target.target))));
    }
    report.rows.push_back(std::move(row));
  }
  const bool refused = std::any_of(preflight.begin(), preflight.end(),
                                   [](const auto& failure) { return failure.has_value(); });
  for (std::size_t i = 0; i < report.rows.size(); ++i) {
    StopOutcome& outcome = report.rows[i].outcome;
    if (refused) {
      outcome = preflight[i] ? StopOutcome::failed(*preflight[i]) : StopOutcome::not_attempted();
      continue;
    }
    if (!handles[i]) {
      outcome = StopOutcome::failed("The process target was not retained after preflight.");
      continue;
    }
    auto ended = call.env.termination->terminate(*handles[i], 1);
    outcome =
        ended ? StopOutcome::terminated() : StopOutcome::failed(termination_failure(ended.error()));
    handles[i].reset();
  }
  report.aborted_at_preflight = refused;
  return RuntimeCommandSuccess{std::move(report)};
}

RuntimeCommandReply execute_one(PassCall& call, const RuntimeCommand& command,
                                RuntimeCommandResults& results) {
  switch (command.kind) {
    case Kind::SetProcessPriority:
    case Kind::SetEfficiencyMode:
    case Kind::SetPriorityBoost:
    case Kind::SetThreadPriority:
    case Kind::SetIoPriority:
    case Kind::SetGpuPriority:
    case Kind::SetMemoryPriority:
      if (!command.targets()) break;
      return RuntimeCommandSuccess{property_action(call, command)};
    case Kind::SuspendOrResume:
      if (!command.targets()) break;
      return suspend_or_resume(call, command);
    case Kind::AppSuspensionRequest:
      if (!command.executable_path()) break;
      return app_suspension_request(call, command, results);
    case Kind::StopProcesses:
      if (!command.targets()) break;
      return stop_processes(call, command);
    case Kind::TrimMemoryNow: {
      results.memory_trim = run_memory_trim(call, true);
      return RuntimeCommandSuccess{*results.memory_trim};
    }
  }
  return err(RuntimeRequestError::failed(std::string(kUnavailable)));
}

}  // namespace

RuntimeCommandResults execute_runtime_commands(std::vector<RuntimeCommand>& commands,
                                               PassCall& call) {
  RuntimeCommandResults results;
  for (RuntimeCommand& command : commands) {
    RuntimeCommandReply reply = execute_one(call, command, results);
    command.answer(std::move(reply));
  }
  commands.clear();
  return results;
}

}  // namespace quellmark
