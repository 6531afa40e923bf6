#pragma once

// How the priority passes report a failed apply or restore of one process: into the pass's own
// summary (first message and count) and as a Fail entry of the action log.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "control/control_error.h"
#include "features/action_log.h"

namespace quellmark {

struct FailureSummary {
  std::optional<std::string> first_message;  // "{verb} {name} ({pid}): {reason}" of the first
  std::uint64_t count = 0;

  friend bool operator==(const FailureSummary&, const FailureSummary&) = default;
};

// The shared step: keeps the first message, counts, and logs a Fail entry under the feature.
void record_priority_failure(FailureSummary& summary, ActionLogFeature feature,
                             std::string_view verb, std::uint32_t pid, std::string_view name,
                             std::string_view reason, ActionLog& log);

void record_process_priority_failure(FailureSummary& summary, std::string_view verb,
                                     std::uint32_t pid, std::string_view name,
                                     const ControlError& error, ActionLog& log);
void record_thread_priority_failure(FailureSummary& summary, std::string_view verb,
                                    std::uint32_t pid, std::string_view name,
                                    std::string_view reason, ActionLog& log);
void record_priority_boost_failure(FailureSummary& summary, std::string_view verb,
                                   std::uint32_t pid, std::string_view name,
                                   const ControlError& error, ActionLog& log);
void record_io_priority_failure(FailureSummary& summary, std::string_view verb, std::uint32_t pid,
                                std::string_view name, const ControlError& error, ActionLog& log);
void record_gpu_priority_failure(FailureSummary& summary, std::string_view verb, std::uint32_t pid,
                                 std::string_view name, const ControlError& error, ActionLog& log);
// `feature` is memory_priority for the defaults pass and adaptive_engine for the engine's own
// memory priority.
void record_memory_priority_failure(FailureSummary& summary, ActionLogFeature feature,
                                    std::string_view verb, std::uint32_t pid, std::string_view name,
                                    const ControlError& error, ActionLog& log);

}  // namespace quellmark
