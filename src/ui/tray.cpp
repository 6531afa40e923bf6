#include "ui/tray.h"

#include <cstdio>
#include <exception>

#include "runtime/runner.h"
#include "runtime/visibility_hook.h"

namespace quellmark {

namespace {

struct CommandQueue {
  std::mutex mutex;
  std::vector<TrayCommand> commands;
};

CommandQueue& command_queue() {
  static CommandQueue queue;
  return queue;
}

struct WakeSlot {
  std::mutex mutex;
  std::shared_ptr<UiWakeCallback> callback;
};

WakeSlot& wake_slot() {
  static WakeSlot slot;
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
  std::lock_guard lock(command_queue().mutex);
  command_queue().commands.push_back(command);
}

std::vector<TrayCommand> take_tray_commands() {
  std::lock_guard lock(command_queue().mutex);
  return std::exchange(command_queue().commands, {});
}

void UiWakeCallback::operator()() {
  std::lock_guard lock(mutex_);
  (void)sender_.try_send(0);
}

void set_tray_wake_callback(std::shared_ptr<UiWakeCallback> callback) {
  std::shared_ptr<UiWakeCallback> replaced;
  std::lock_guard lock(wake_slot().mutex);
  replaced = std::exchange(wake_slot().callback, std::move(callback));
}

void wake_interface() {
  std::shared_ptr<UiWakeCallback> callback;
  {
    std::lock_guard lock(wake_slot().mutex);
    callback = wake_slot().callback;
  }
  if (!callback) return;
  try {
    (*callback)();
  } catch (...) {
    std::fputs("Tray UI wake callback panicked.\n", stderr);
  }
}

void set_window_hidden(bool hidden) {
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
