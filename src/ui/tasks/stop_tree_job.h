#pragma once

// Resolves a confirmed stop of a process tree into the ordered list the runner stops: every
// selected process checked to be the instance the user chose, then its whole tree from a fresh
// snapshot, each process after all of its descendants. It stops nothing itself.

#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "observation/process_usage.h"
#include "platform/path_resolver.h"
#include "platform/processes.h"
#include "runtime/runtime_command.h"

namespace quellmark {

// The selected targets in selection order, or the text with which the page refused them.
using StopTreeSelection = std::variant<std::vector<ProcessActionTarget>, std::string>;

ProcessActionTarget action_target_of(const ProcessStopTarget& target);

Result<std::vector<ProcessActionTarget>, std::string> resolve_stop_tree_targets(
    platform::Processes& processes, platform::PathResolver& paths, StopTreeSelection selection);

}  // namespace quellmark
