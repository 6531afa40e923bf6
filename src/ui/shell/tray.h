#pragma once

// What the notification-area icon, the restore listener and the interface share outside the
// interface state: the flags the Tick takes, the queue of menu commands, the wake callback, and
// the window-hidden state with its report to the program's own power handling. The icon itself,
// its menu and its window procedure come with the notification area.

#include <atomic>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "core/guarded_slot.h"
#include "toolkit/task.h"  // with the channels
#include "ui/page.h"

namespace quellmark {

// Set when the window was brought forward from outside the update; the Tick takes it.
std::atomic<bool>& show_requested();
// Set by the menu's Exit and by closing a minimised or background window; the Tick takes it.
std::atomic<bool>& exit_requested();
// hide_to_tray is on and the icon is shown.
std::atomic<bool>& tray_active();
// The window procedure the tray subclass replaced; null while none is installed.
std::atomic<void*>& tray_previous_window_proc();

namespace tray_command {
struct SetMasterSwitch {
  bool on = false;
  friend bool operator==(const SetMasterSwitch&, const SetMasterSwitch&) = default;
};
struct SetFeature {
  Page page = Page::Home;
  bool on = false;
  bool battery = false;  // the battery profile's switch
  friend bool operator==(const SetFeature&, const SetFeature&) = default;
};
}  // namespace tray_command

// A command of the notification area's menu, which the Tick applies.
using TrayCommand = std::variant<tray_command::SetMasterSwitch, tray_command::SetFeature>;

void queue_tray_command(TrayCommand command);
// Every queued command, oldest first; the queue is left empty.
std::vector<TrayCommand> take_tray_commands();

// Wakes the interface from any thread: offers one signal to the wake channel without waiting,
// dropping it when one is already pending.
class UiWakeCallback {
 public:
  explicit UiWakeCallback(toolkit::ChannelSender<int> sender) : sender_(std::move(sender)) {}
  void operator()();

 private:
  GuardedSlot<toolkit::ChannelSender<int>> sender_;
};

// Replaces the callback wake_interface calls; none unregisters it.
void set_tray_wake_callback(std::shared_ptr<UiWakeCallback> callback);
// Calls the registered callback outside the slot's lock; a fault inside is reported on standard
// error.
void wake_interface();
// Records whether the window is hidden to the notification area. Only on a change: wakes the
// interface and tells the program's own power handling.
void set_window_hidden(bool hidden);

// The tray window of the main window, once the notification area has set it up.
struct TrayIcon {
  void* window = nullptr;
  void* previous_window_proc = nullptr;
  bool added = false;
};

struct TrayAddAttempt {
  bool hide_to_tray = false;
  bool start_minimized = false;
  Instant at{};
};

}  // namespace quellmark
