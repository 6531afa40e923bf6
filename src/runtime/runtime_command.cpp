#include "runtime/runtime_command.h"

#include <utility>

namespace quellmark {

bool runtime_command_takes_targets(RuntimeCommandKind kind) {
  switch (kind) {
    case RuntimeCommandKind::AppSuspensionRequest:
    case RuntimeCommandKind::TrimMemoryNow:
      return false;
    default:
      return true;
  }
}

ServiceAccount service_account_of(std::uint8_t mark) {
  if (mark == 0) return ServiceAccount::None;
  if (mark == 1) return ServiceAccount::System;
  return ServiceAccount::Unknown;
}

ProcessTarget process_target_of(const ProcessInstanceTarget& instance) {
  return {instance.name, instance.executable_path, instance.creation_time, instance.pid};
}

std::string_view unidentified_target_outcome(const UnidentifiedProcessTarget& marker) {
  return marker.identity_unknown ? "Could not identify the selected process instance."
                                 : "Quellmark cannot modify this process.";
}

std::string runtime_request_error_text(const RuntimeRequestError& error) {
  switch (error.kind) {
    case RuntimeRequestError::Kind::Stopped:
      return "The automation runtime has stopped.";
    case RuntimeRequestError::Kind::WorkerExited:
      return "The automation worker exited before processing the request.";
    case RuntimeRequestError::Kind::QueueFull:
      return "Too many process control requests are already waiting. Try again shortly.";
    case RuntimeRequestError::Kind::Failed:
      return error.failure;
  }
  return error.failure;
}

RuntimeCommand RuntimeCommand::for_targets(RuntimeCommandKind kind, std::uint8_t level,
                                           std::vector<ProcessActionTarget> targets,
                                           RuntimeReplySender reply) {
  RuntimeCommand command;
  command.kind = kind;
  command.level = kind == RuntimeCommandKind::StopProcesses ? 0 : level;
  command.payload = std::move(targets);
  command.reply = std::move(reply);
  return command;
}

RuntimeCommand RuntimeCommand::app_suspension_request(std::string executable_path, bool freeze,
                                                      RuntimeReplySender reply) {
  RuntimeCommand command;
  command.kind = RuntimeCommandKind::AppSuspensionRequest;
  command.level = freeze ? 1 : 0;
  command.payload = std::move(executable_path);
  command.reply = std::move(reply);
  return command;
}

RuntimeCommand RuntimeCommand::trim_memory_now(RuntimeReplySender reply) {
  RuntimeCommand command;
  command.kind = RuntimeCommandKind::TrimMemoryNow;
  command.reply = std::move(reply);
  return command;
}

void RuntimeCommand::answer(RuntimeCommandReply reply_value) { reply.send(std::move(reply_value)); }

}  // namespace quellmark
