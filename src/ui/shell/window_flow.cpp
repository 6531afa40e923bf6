// The main window's id and native handle as they arrive, closing it, and bringing it forward.

#include "core/diagnostics_log.h"
#include "runtime/runner.h"
#include "ui/shell/restore_listener.h"
#include "ui/shell/tray_window.h"
#include "ui/app/update_parts.h"

namespace quellmark {

using toolkit::Task;

// Requires state.window_id to be set; both callers below check it first.
Task window_mode_task(const AppState& state, bool hidden) {
  const toolkit::WindowId id = *state.window_id;
  if (hidden) return toolkit::set_window_visible(id, false);
  return Task::batch({toolkit::set_window_visible(id, true), toolkit::minimize_window(id, false)});
}

Task main_window_id(AppState& state, std::optional<toolkit::WindowId> id) {
  state.window_id = id;
  if (!id) return Task::none();
  return Task::window([id = *id](toolkit::WindowShell& shell) -> std::optional<toolkit::AnyMessage> {
    std::optional<void*> handle;
    shell.with_native_window(id, [&](toolkit::NativeWindow window) {
      if (window.handle != nullptr) handle = window.handle;
    });
    // Sent even when no native handle was found, because window_handle also runs the start-up
    // steps that do not need one.
    return toolkit::AnyMessage(AppMessage(msg::WindowHandle{handle}));
  });
}

Task window_handle(AppState& state, std::optional<void*> handle) {
  // Stored before setup_tray_window runs, which adds no icon without it.
  state.window_handle = handle;
  // Moved out of the state, so a second call finds no event and cannot start another listener.
  std::unique_ptr<platform::NamedEvent> event = std::move(state.restore_event);
  if (handle) {
    platform::TrayShell& tray = state.services->tray;
    if (!tray.install_mixed_dpi_handling(*handle))
      write_diagnostics_line(log_level::error, "Failed to install mixed-DPI window handling.");
    if (auto failure = tray.set_window_icon(*handle))
      write_diagnostics_line(log_level::error, *failure);
    if (event) start_restore_listener(*state.services, std::move(event), *handle);
  }
  event.reset();
  // Must come before the start-minimised step below, which looks at state.tray_icon to choose
  // between hiding and minimising.
  setup_tray_window(state);
  std::vector<Task> tasks;
  if (state.settings.draft().general.check_for_updates) {
    tasks.push_back(dispatch(state, msg::Settings{{SettingsMessage::StartupUpdateCheck{}}}));
  }
  if (state.settings.persisted().general.start_minimized) {
    if (handle && state.tray_icon) {
      // Marked hidden before the native call, so that later show messages are held back by the
      // tray subclass.
      set_window_hidden(true);
      state.services->windows.show(*handle, platform::ShowCommand::Hide);
    } else if (state.window_id) {
      // No icon to come back from: the taskbar keeps the window reachable.
      tasks.push_back(toolkit::minimize_window(*state.window_id, true));
    }
  }
  return Task::batch(std::move(tasks));
}

Task close_requested(AppState& state) {
  // Hiding requires an icon that is really in the tray; a record whose add failed leads to an exit
  // instead, as the window would have no way back.
  if (state.settings.draft().general.hide_to_tray && state.tray_icon && state.tray_icon->added) {
    if (state.window_handle) {
      set_window_hidden(true);
      state.services->windows.show(*state.window_handle, platform::ShowCommand::Hide);
    }
    state.hidden = true;
    // The window was already hidden natively above; this brings the toolkit's own visibility in
    // line.
    if (state.window_id) return window_mode_task(state, true);
    return Task::none();
  }
  return dispatch(state, msg::ExitRequested{});
}

// The reverse of hiding in close_requested: the native window is brought forward first, then the
// toolkit is told to show and un-minimise it. Either half is skipped when its handle or id is
// missing.
Task restore_main_window(AppState& state) {
  state.hidden = false;
  if (state.window_handle) show_window_from_tray(state.services->windows, *state.window_handle);
  if (state.window_id) return window_mode_task(state, false);
  return Task::none();
}

}  // namespace quellmark
