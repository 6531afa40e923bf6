#pragma once

// The tray subclass of the main window: its message rules (taskbar re-creation, power changes,
// closing, keeping a hidden window hidden, the icon's clicks and menu) and the refresh that
// brings icon and subclass in line with the settings.

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/tray_shell.h"
#include "platform/window_control.h"

namespace quellmark {

// Set by "TaskbarCreated"; the next refresh takes it.
std::atomic<bool>& taskbar_recreated();
// The registered id of "TaskbarCreated"; 0 until registered.
std::atomic<std::uint32_t>& taskbar_created_message();

// Brings the window forward from the tray, the restore listener or the interface: no longer
// hidden, shown (restored when minimised) in the foreground, and the interface told so that its
// next Tick puts the window mode back.
void show_window_from_tray(platform::WindowControl& windows, void* window);

// What the close of the window does, by its state.
enum class CloseAction : std::uint8_t { Exit, HideToTray, PassOn };
CloseAction close_action(bool minimized, bool foreground, bool tray_active);

// The tray subclass's rules for one message: the result when handled, none to pass it on.
std::optional<std::int64_t> handle_tray_message(platform::TrayShell& tray,
                                                platform::WindowControl& windows,
                                                const platform::WindowMessage& message);

}  // namespace quellmark
