/*
 * Turns one failed change of a process into two records: the caller's running FailureSummary and a
 * Fail entry in the action log. The per-feature functions pick the log feature, turn a
 * ControlError into text where they are given one, and pass on to record_priority_failure, which
 * does the work. The summary belongs to the caller and gathers over repeated calls, so it has to
 * start empty for its first message and count to describe a single pass.
 */
#include "features/failure_summary.h"

#include <string>

namespace quellmark {

namespace {

// An ended process gets one fixed sentence in place of the error's own text.
std::string control_failure_reason(const ControlError& error) {
  return error.exited() ? std::string("Process exited.") : error.text();
}

}  // namespace

void record_priority_failure(FailureSummary& summary, ActionLogFeature feature,
                             std::string_view verb, std::uint32_t pid, std::string_view name,
                             std::string_view reason, ActionLog& log) {
  // Only the first failure builds the text, such as "Restore a.exe (42): Access denied."; later
  // ones leave it alone and just raise the count.
  if (!summary.first_message) {
    std::string message(verb);
    message += ' ';
    message += name;
    message += " (";
    message += std::to_string(pid);
    message += "): ";
    message += reason;
    summary.first_message = std::move(message);
  }
  // Stops at the maximum, since wrapping to 0 would read as no failures beside a message.
  if (summary.count != UINT64_MAX) ++summary.count;
  // Outside the first-message check, so later failures are logged too.
  record_action_for_pid(log, feature, pid, std::string(name), ActionResult::Fail, reason);
}

void record_process_priority_failure(FailureSummary& summary, std::string_view verb,
                                     std::uint32_t pid, std::string_view name,
                                     const ControlError& error, ActionLog& log) {
  record_priority_failure(summary, ActionLogFeature::process_priority, verb, pid, name,
                          control_failure_reason(error), log);
}

void record_thread_priority_failure(FailureSummary& summary, std::string_view verb,
                                    std::uint32_t pid, std::string_view name,
                                    std::string_view reason, ActionLog& log) {
  // The reason is already text here, so no exited-process wording is substituted.
  record_priority_failure(summary, ActionLogFeature::thread_priority, verb, pid, name, reason, log);
}

void record_priority_boost_failure(FailureSummary& summary, std::string_view verb,
                                   std::uint32_t pid, std::string_view name,
                                   const ControlError& error, ActionLog& log) {
  record_priority_failure(summary, ActionLogFeature::dynamic_priority_boost, verb, pid, name,
                          control_failure_reason(error), log);
}

void record_io_priority_failure(FailureSummary& summary, std::string_view verb, std::uint32_t pid,
                                std::string_view name, const ControlError& error, ActionLog& log) {
  record_priority_failure(summary, ActionLogFeature::io_priority, verb, pid, name,
                          control_failure_reason(error), log);
}

void record_gpu_priority_failure(FailureSummary& summary, std::string_view verb, std::uint32_t pid,
                                 std::string_view name, const ControlError& error, ActionLog& log) {
  record_priority_failure(summary, ActionLogFeature::gpu_priority, verb, pid, name,
                          control_failure_reason(error), log);
}

void record_memory_priority_failure(FailureSummary& summary, ActionLogFeature feature,
                                    std::string_view verb, std::uint32_t pid, std::string_view name,
                                    const ControlError& error, ActionLog& log) {
  record_priority_failure(summary, feature, verb, pid, name, control_failure_reason(error), log);
}

}  // namespace quellmark
