#pragma once

// The interface's process actions and feature requests, run on the runner thread through the
// same control layer and engines the passes use, so a manual change is owned, journaled and
// restored like any other. Commands run in queue order; each is answered exactly once before
// the next starts.

#include <vector>

#include "features/feature_pass.h"
#include "runtime/runtime_command.h"

namespace quellmark {

RuntimeCommandResults execute_runtime_commands(std::vector<RuntimeCommand>& commands,
                                               PassCall& call);

}  // namespace quellmark
