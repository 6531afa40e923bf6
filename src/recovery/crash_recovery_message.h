#pragma once

// The process-wide text that says crash recovery is unavailable, written once at start-up and
// shown by the interface when it opens.

#include <cstdint>
#include <optional>
#include <string>

namespace quellmark {

// Stores the text only when the cell is still empty; true when it was stored.
bool set_crash_recovery_message(std::string text);
std::optional<std::string> crash_recovery_message();

// That the watchdog ended while the program ran, and whether a new one took over, kept until the
// window has told the user.
struct WatchdogLossNotice {
  std::uint32_t exit_code = 0;
  bool restarted = false;
  // It did not answer in time and the program ended it.
  bool unresponsive = false;

  friend bool operator==(const WatchdogLossNotice&, const WatchdogLossNotice&) = default;
};
// A later loss replaces one not told yet.
void set_watchdog_loss_notice(WatchdogLossNotice notice);
std::optional<WatchdogLossNotice> take_watchdog_loss_notice();

}  // namespace quellmark
