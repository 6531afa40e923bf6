#pragma once

// The process-wide text that says crash recovery is unavailable, written once at start-up and
// shown by the interface when it opens.

#include <optional>
#include <string>

namespace quellmark {

// Stores the text only when the cell is still empty; true when it was stored.
bool set_crash_recovery_message(std::string text);
std::optional<std::string> crash_recovery_message();

}  // namespace quellmark
