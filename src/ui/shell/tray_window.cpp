/*
 * Keeps the tray icon and the window subclass in step with the settings, and answers the window
 * messages that the subclass receives. setup_tray_window runs at each refresh: it stores a fresh
 * menu model, then removes, adds or retries the icon. handle_tray_message works from the other
 * side, and the two meet in shared flags: the handler marks a taskbar re-creation and wakes the
 * interface, and the refresh takes that mark and adds the icon again. The refresh in turn
 * publishes whether the tray is active, which decides whether closing the window hides it.
 */
#include "ui/shell/tray_window.h"

#include <chrono>
#include <cstdio>

#include "ui/shell/tray_menu.h"
#include "ui/app/update_parts.h"

namespace quellmark {

namespace {

namespace wm = platform::window_message;

void open_tray_menu(platform::TrayShell& tray, platform::WindowControl& windows, void* window) {
  // One copy serves both for drawing the menu and for reading the choice, so a refresh while the
  // menu is open cannot change what an id means.
  const std::optional<TrayMenuModel> model = tray_menu_model();
  const std::uint32_t chosen = tray.track_menu(window, tray_menu_entries(model));
  if (chosen == tray_menu_id::kShow) {
    show_window_from_tray(windows, window);
    wake_interface();
    return;
  }
  if (chosen == tray_menu_id::kExit) {
    exit_requested().store(true);
    wake_interface();
    return;
  }
  // Without a stored model the menu showed the master switch off, and the empty model used here
  // gives the matching command to switch it on.
  if (auto command = map_tray_menu_command(chosen, model ? *model : TrayMenuModel{}))
    queue_tray_command(*command);
  if (chosen != 0) wake_interface();
}

// Whole seconds since `since`, as the retry interval counts them.
bool five_seconds_passed(Instant now, Instant since) {
  // The cast drops fractions: 4.9 seconds count as 4 and are not enough, 5.0 seconds are.
  return std::chrono::duration_cast<std::chrono::seconds>(now - since).count() >= 5;
}

void remove_tray(AppState& state, const TrayIcon& icon) {
  platform::TrayShell& tray = state.services->tray;
  tray.delete_icon(icon.window);
  // When restoring fails, the stored previous procedure stays set, and create_tray_icon then
  // refuses to subclass the window a second time.
  if (auto restored = tray.unsubclass(icon.window, icon.previous_window_proc); !restored) {
    std::fprintf(stderr, "Failed to restore the tray window procedure with error code %u.\n",
                 static_cast<unsigned>(restored.error().code));
    return;
  }
  tray_previous_window_proc().store(nullptr);
}

// Also used alone for retries, when the subclass is already in place and just the icon is missing.
// The outcome is kept in icon.added, which the next refresh reads.
std::optional<std::string> add_tray_icon(platform::TrayShell& tray, TrayIcon& icon) {
  icon.added = tray.add_icon(icon.window);
  if (!icon.added) return std::string("Failed to add Quellmark to the system tray.");
  return std::nullopt;
}

// Subclasses the window and adds the icon; a failure leaves no subclass behind.
std::optional<std::string> create_tray_icon(AppState& state, void* window) {
  platform::TrayShell& tray = state.services->tray;
  if (window == nullptr) return std::string("Cannot create tray icon without a window handle.");
  const std::uint32_t message = tray.register_taskbar_created();
  if (message == 0) return std::string("Failed to register the taskbar recreation message.");
  if (!tray.allow_message(window, message))
    return std::string("Failed to allow taskbar recreation notifications.");
  // Stored before subclassing, so the handler can recognise the message from its first call on.
  taskbar_created_message().store(message);
  if (tray_previous_window_proc().load() != nullptr)
    return std::string("The tray window is already subclassed.");
  platform::WindowControl& windows = state.services->windows;
  // The callback holds references to the tray and window services, so both must outlive the
  // subclass.
  auto previous = tray.subclass(window, [&tray, &windows](const platform::WindowMessage& m) {
    return handle_tray_message(tray, windows, m);
  });
  if (!previous) {
    return "Failed to subclass the tray window with error code " +
           std::to_string(previous.error().code) + ".";
  }
  tray_previous_window_proc().store(*previous);
  TrayIcon icon{window, *previous, false};
  if (auto failed = add_tray_icon(tray, icon)) {
    remove_tray(state, icon);
    return failed;
  }
  // Recorded only after full success. A failed attempt leaves the state without an icon, and the
  // next one starts again from the subclassing.
  state.tray_icon = icon;
  return std::nullopt;
}

}  // namespace

void show_window_from_tray(platform::WindowControl& windows, void* window) {
  // The hidden mark has to go before the window is shown, because handle_tray_message hides the
  // window again if a show message arrives while it counts as hidden.
  set_window_hidden(false);
  show_requested().store(true);
  wake_interface();
  windows.show(window, windows.is_minimized(window) ? platform::ShowCommand::Restore
                                                     : platform::ShowCommand::Show);
  windows.bring_to_foreground(window);
}

std::atomic<bool>& taskbar_recreated() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<std::uint32_t>& taskbar_created_message() {
  static std::atomic<std::uint32_t> id{0};
  return id;
}

// Hiding needs a window that is in the foreground and not minimised, plus an active tray. A
// minimised window exits even with the tray active; a foreground window without an active tray
// leaves the close to the next handler.
CloseAction close_action(bool minimized, bool foreground, bool active) {
  if (minimized || !foreground) return CloseAction::Exit;
  return active ? CloseAction::HideToTray : CloseAction::PassOn;
}

std::optional<std::int64_t> handle_tray_message(platform::TrayShell& tray,
                                                platform::WindowControl& windows,
                                                const platform::WindowMessage& m) {
  if (m.message == wm::kNull) return std::nullopt;
  const std::uint32_t recreated = taskbar_created_message().load();
  // An id of 0 means that nothing is registered yet, so it must not match a message.
  if (recreated != 0 && m.message == recreated) {
    taskbar_recreated().store(true);
    // The icon is gone with the old taskbar. Until a refresh adds it again, closing must not hide
    // the window behind a missing icon.
    tray_active().store(false);
    wake_interface();
    return std::nullopt;
  }
  switch (m.message) {
    case wm::kPowerBroadcast:
      if (m.wparam == wm::kPowerStatusChange) wake_interface();
      return std::nullopt;
    case wm::kClose:
      switch (close_action(windows.is_minimized(m.window), tray.is_foreground(m.window),
                           tray_active().load())) {
        case CloseAction::Exit:
          exit_requested().store(true);
          wake_interface();
          return 0;
        case CloseAction::HideToTray:
          set_window_hidden(true);
          windows.show(m.window, platform::ShowCommand::Hide);
          return 0;
        case CloseAction::PassOn:
          return std::nullopt;
      }
      return std::nullopt;
    case wm::kShowWindow:
      // A nonzero wparam means the window is about to be shown; hiding requests pass through.
      if (m.wparam != 0 && main_window_hidden().load()) {
        windows.show(m.window, platform::ShowCommand::Hide);
        return 0;
      }
      return std::nullopt;
    case wm::kWindowPosChanging:
      // Answering WM_SHOWWINDOW alone does not stop ShowWindow or SetWindowPos from showing it.
      if (m.lparam != 0 && main_window_hidden().load()) tray.clear_show_flag(m.lparam);
      return std::nullopt;
    case wm::kTrayCallback: {
      // The wparam carries the icon's id and the lparam the mouse message; callbacks for ids other
      // than 1 are passed on.
      if (static_cast<std::uint32_t>(m.wparam) != 1) return std::nullopt;
      const auto mouse = static_cast<std::uint32_t>(m.lparam);
      if (mouse == wm::kLeftButtonUp || mouse == wm::kLeftButtonDoubleClick) {
        show_window_from_tray(windows, m.window);
        return 0;
      }
      if (mouse == wm::kRightButtonUp) {
        open_tray_menu(tray, windows, m.window);
        return 0;
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

bool setup_tray_window(AppState& state) {
  platform::TrayShell& tray = state.services->tray;
  const Settings& persisted = state.settings.persisted();
  // Stored ahead of the early return below, so the menu model is refreshed even when no icon is
  // wanted.
  store_tray_menu_model(build_tray_menu_model(persisted, tray.on_battery()));

  const bool hide_to_tray = state.settings.draft().general.hide_to_tray;
  const bool start_minimized = persisted.general.start_minimized;
  // Either setting is reason enough for an icon: a window that starts minimised also needs a way
  // back.
  if (!hide_to_tray && !start_minimized) {
    tray_active().store(false);
    if (state.tray_icon) remove_tray(state, *state.tray_icon);
    state.tray_icon.reset();
    state.tray_add_attempt.reset();
    return false;
  }

  bool try_now = true;
  // Taking the flag clears it, so one re-creation is handled once. Dropping the last attempt lifts
  // the retry wait, and clearing added makes the existing record get its icon back without a
  // second subclass.
  if (taskbar_recreated().exchange(false)) {
    state.tray_add_attempt.reset();
    if (state.tray_icon) state.tray_icon->added = false;
  } else if (state.tray_icon && state.tray_icon->added) {
    try_now = false;
  }
  const Instant now = state.services->clock.now();
  // Under unchanged settings a failed add is retried after five seconds at the earliest; a change
  // to either setting allows a new try at once.
  if (try_now && state.tray_add_attempt && state.tray_add_attempt->hide_to_tray == hide_to_tray &&
      state.tray_add_attempt->start_minimized == start_minimized &&
      !five_seconds_passed(now, state.tray_add_attempt->at))
    try_now = false;
  if (try_now && state.window_handle) {
    // Just the first failure reaches the status text, so the repeated retries do not keep
    // overwriting it.
    const bool first_attempt = !state.tray_add_attempt;
    state.tray_add_attempt = TrayAddAttempt{hide_to_tray, start_minimized, now};
    std::optional<std::string> failure = state.tray_icon
                                             ? add_tray_icon(tray, *state.tray_icon)
                                             : create_tray_icon(state, *state.window_handle);
    if (failure && first_attempt) state.status = *failure;
  }
  // With start_minimized alone the icon exists but the tray does not count as active, so closing
  // does not hide the window.
  const bool active = hide_to_tray && state.tray_icon && state.tray_icon->added;
  tray_active().store(active);
  return active;
}

}  // namespace quellmark
