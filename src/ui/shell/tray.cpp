/*
 * Holds the shared flags, the command queue and the wake callback in function-local statics, each
 * created on first use. Commands collect until take_tray_commands empties the queue. A change of
 * the hidden state wakes the interface first and then calls the visibility hook, and exceptions
 * from either callback stop here.
 */
#include "ui/shell/tray.h"

#include <cstdio>
#include <exception>

#include "runtime/runner.h"
#include "runtime/visibility_hook.h"

namespace quellmark {

namespace {

GuardedSlot<std::vector<TrayCommand>>& command_queue() {
  static GuardedSlot<std::vector<TrayCommand>> queue;
  return queue;
}

GuardedSlot<std::shared_ptr<UiWakeCallback>>& wake_slot() {
  static GuardedSlot<std::shared_ptr<UiWakeCallback>> slot;
  return slot;
}

}  // namespace

std::atomic<bool>& show_requested() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<bool>& exit_requested() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<bool>& tray_active() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<void*>& tray_previous_window_proc() {
  static std::atomic<void*> proc{nullptr};
  return proc;
}

void queue_tray_command(TrayCommand command) {
  command_queue().update([&](std::vector<TrayCommand>& commands) { commands.push_back(command); });
}

std::vector<TrayCommand> take_tray_commands() { return command_queue().take(); }

void UiWakeCallback::operator()() {
  sender_.update([](toolkit::ChannelSender<int>& sender) { (void)sender.try_send(0); });
}

void set_tray_wake_callback(std::shared_ptr<UiWakeCallback> callback) {
  wake_slot().set(std::move(callback));
}

void wake_interface() {
  // The local shared pointer keeps the callback alive through the call, even if another thread
  // replaces it meanwhile.
  const std::shared_ptr<UiWakeCallback> callback = wake_slot().get();
  if (!callback) return;
  try {
    (*callback)();
  } catch (...) {
    std::fputs("Tray UI wake callback panicked.\n", stderr);
  }
}

void set_window_hidden(bool hidden) {
  // The exchange is atomic: if two threads hide a visible window together, one gets false and goes
  // on, the other gets true and returns.
  if (main_window_hidden().exchange(hidden) == hidden) return;
  wake_interface();
  std::shared_ptr<WindowVisibilityCallback> callback = window_visibility_hook();
  if (!callback) return;
  try {
    (*callback)(hidden);
  } catch (...) {
    std::fputs("Tray visibility callback panicked.\n", stderr);
  }
}

}  // namespace quellmark
