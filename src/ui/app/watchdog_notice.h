#pragma once

// What the window says when the recovery watchdog ended: crash protection was lost, and whether
// a new watchdog took over.

#include <string>

#include "recovery/crash_recovery_message.h"

namespace quellmark {

std::string watchdog_loss_status(const WatchdogLossNotice& loss);

}  // namespace quellmark
