#include "recovery/crash_recovery_message.h"

#include <mutex>
#include <utility>

namespace quellmark {

namespace {
std::mutex g_mutex;
std::optional<std::string> g_message;
std::optional<WatchdogLossNotice> g_loss;
}  // namespace

bool set_crash_recovery_message(std::string text) {
  std::lock_guard lock(g_mutex);
  if (g_message) return false;
  g_message = std::move(text);
  return true;
}

std::optional<std::string> crash_recovery_message() {
  std::lock_guard lock(g_mutex);
  return g_message;
}

void set_watchdog_loss_notice(WatchdogLossNotice notice) {
  std::lock_guard lock(g_mutex);
  g_loss = notice;
}

std::optional<WatchdogLossNotice> take_watchdog_loss_notice() {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_loss, std::nullopt);
}

}  // namespace quellmark
