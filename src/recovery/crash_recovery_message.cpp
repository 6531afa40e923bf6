#include "recovery/crash_recovery_message.h"

#include <mutex>

namespace quellmark {

namespace {
std::mutex g_mutex;
std::optional<std::string> g_message;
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

}  // namespace quellmark
