#include "ui/tasks/runner_jobs.h"

#include <variant>

namespace quellmark {

namespace {

constexpr const char* kNoTargets = "No process targets were available.";
constexpr const char* kNotStopped = "The process could not be stopped.";

// The reply, or the text that stands for it.
Result<RuntimeCommandSuccess, std::string> receive_reply(RuntimeReplyReceiver& reply) {
  std::optional<RuntimeCommandReply> answer = reply.receive();
  if (!answer) return Err<std::string>{kReplyChannelClosed};
  if (!*answer) return Err<std::string>{runtime_request_error_text(answer->error())};
  return std::move(*answer).value();
}

}  // namespace

std::optional<std::string> summarize_stop_reply(const StopProcessesReport& reply) {
  const std::size_t n = reply.rows.size();
  if (n == 0) return std::string(kNoTargets);
  std::size_t ok = 0;
  std::optional<std::string> first_failure;
  for (const StopProcessesRow& row : reply.rows) {
    if (row.outcome.kind == StopOutcome::Kind::Terminated) {
      ++ok;
    } else if (row.outcome.kind == StopOutcome::Kind::Failed && !first_failure &&
               !row.outcome.failure.empty()) {
      // A failure without words falls to the fallback below, not to an empty tail.
      first_failure = row.outcome.failure;
    }
  }
  if (reply.aborted_at_preflight) {
    return "Process termination preflight failed; no processes were stopped: " +
           first_failure.value_or("A process target could not be validated.");
  }
  if (ok == n) return std::nullopt;
  return "Stopped " + std::to_string(ok) + " of " + std::to_string(n) + " processes; " +
         std::to_string(n - ok) + " failed: " + first_failure.value_or(kNotStopped);
}

std::optional<std::string> summarize_action_reply(const ProcessActionOutcomes& outcomes) {
  std::size_t failed = 0;
  std::optional<std::string> first_failure;
  for (const std::optional<std::string>& outcome : outcomes) {
    if (!outcome) continue;
    ++failed;
    if (!first_failure) first_failure = *outcome;
  }
  if (failed == 0 && !outcomes.empty()) return std::nullopt;
  return std::to_string(failed) + " of " + std::to_string(outcomes.size()) +
         " process actions failed: " + first_failure.value_or(kNoTargets);
}

std::optional<std::string> await_stop_processes_reply(RuntimeReplyReceiver reply) {
  auto answer = receive_reply(reply);
  if (!answer) return std::move(answer).error();
  if (const auto* report = std::get_if<StopProcessesReport>(&*answer))
    return summarize_stop_reply(*report);
  return summarize_stop_reply(StopProcessesReport{});
}

std::optional<std::string> await_process_action_reply(RuntimeReplyReceiver reply) {
  auto answer = receive_reply(reply);
  if (!answer) return std::move(answer).error();
  if (const auto* outcomes = std::get_if<ProcessActionOutcomes>(&*answer))
    return summarize_action_reply(*outcomes);
  return summarize_action_reply(ProcessActionOutcomes{});
}

std::optional<std::string> await_app_suspension_reply(RuntimeReplyReceiver reply) {
  auto answer = receive_reply(reply);
  if (!answer) return std::move(answer).error();
  return std::nullopt;
}

std::optional<std::string> await_memory_trim_reply(RuntimeReplyReceiver reply) {
  return await_app_suspension_reply(std::move(reply));
}

}  // namespace quellmark
