#pragma once

// Jobs that wait for the runner's answer to a request the interface queued, and turn it into the
// short text the interface shows: none on success, else the failure or a summary of the failures.

#include <optional>
#include <string>

#include "runtime/runtime_command.h"

namespace quellmark {

inline constexpr const char* kReplyChannelClosed = "receiving on a closed channel";

// Stop requests: "No process targets were available." for no rows, the preflight text when the
// runner refused the whole request, else none when every row was stopped and the count summary
// with the first failure otherwise.
std::optional<std::string> summarize_stop_reply(const StopProcessesReport& reply);
// Process List actions: none when every target succeeded, else the count of failures and the
// first failure text.
std::optional<std::string> summarize_action_reply(const ProcessActionOutcomes& outcomes);

// Each waits without a time limit on its worker thread.
std::optional<std::string> await_stop_processes_reply(RuntimeReplyReceiver reply);
std::optional<std::string> await_process_action_reply(RuntimeReplyReceiver reply);
// Success is silent whatever the report holds; only an error reaches the status line.
std::optional<std::string> await_app_suspension_reply(RuntimeReplyReceiver reply);
std::optional<std::string> await_memory_trim_reply(RuntimeReplyReceiver reply);

}  // namespace quellmark
