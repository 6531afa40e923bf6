#pragma once

// The thread-level error of the control layer is the seam's own (the watchdog reports it too).

#include "platform/process_control_error.h"

namespace quellmark {

using platform::fmt_process_control_error_debug;
using platform::ProcessControlError;

}  // namespace quellmark
