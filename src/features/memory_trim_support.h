#pragma once

// What the Memory Trim pass shares with the manual trim: the text of a trim's log line, the
// working-set read, and the open of a trim target, which refuses the built-in Windows processes
// before anything is opened.

#include <cstdint>
#include <optional>
#include <string>

#include "control/attribute_calls.h"
#include "control/process_target.h"

namespace quellmark {

struct MemoryTrimOutcome {
  bool manual = false;
  std::optional<std::uint64_t> freed_bytes;  // the estimate, when one is available
};

// "Trimmed working set; estimated freed 12 MiB." or "...; freed-memory estimate unavailable.",
// led by "Manually trimmed working set" for a manual trim.
std::string memory_trim_result_text(bool manual, std::optional<std::uint64_t> freed_bytes);

ControlResult<std::uint64_t> process_working_set_bytes(platform::Processes& processes,
                                                       platform::ProcessHandle& process);

// Opened with the rights a trim needs, after the default exclusions are refused by name.
ControlResult<OpenedProcessTarget> open_memory_trim_target(ControlContext& context,
                                                           const ProcessTarget& target,
                                                           bool allow_other_session);

}  // namespace quellmark
