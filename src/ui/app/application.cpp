// The interface's start: the state built once from the entry's context, the wake channel the
// runtime and the notification area use, and the application object a window host runs.

#include <cstdlib>

#include "recovery/crash_recovery_message.h"
#include "ui/app/app.h"
#include "ui/app/app_theme.h"
#include "ui/app/update_parts.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"

namespace quellmark {

using toolkit::Task;

void show_next_notice(AppState& state) {
  if (!state.status.empty() || state.queued_notices.empty()) return;
  state.status = std::move(state.queued_notices.front());
  state.queued_notices.pop_front();
}

std::pair<AppState, Task> boot_application(BootContext context, UiServices& services) {
  AppState state(services, std::move(*context.settings_store));
  state.runtime = std::move(context.runtime);
  state.recovery = std::move(context.recovery_shutdown);
  state.restore_event = std::move(context.restore_event);
  state.profile = state.settings.edited_profile();

  const Settings& edited = shown_settings(state);
  set_current_locale(locale_for(edited.general.language));

  // The runtime and the notification area wake the interface through one channel; a signal
  // offered while one is pending is dropped, the pending one covers it.
  auto [sender, receiver] = toolkit::bounded_channel<int>(1);
  auto wake = std::make_shared<UiWakeCallback>(std::move(sender));
  if (state.runtime) state.runtime->shared().set_ui_waker([wake] { (*wake)(); });
  set_tray_wake_callback(wake);

  state.theme = build_app_theme(edited.general, services.appearance);
  state.dashboard = start_dashboard_thread(services.start_metrics_sampler);

  const Instant now = services.clock.now();
  state.home_page.dashboard = DashboardState{};
  state.last_dashboard_sample = now;
  state.last_process_refresh = now;
  state.last_running_apps_load = now;

  // Without the registration the interface runs without the mode; nothing is reported.
  auto cell = std::make_shared<platform::PowerModeCell>(-1);
  if (auto registered = services.power_modes.register_for(cell.get()))
    state.power_mode = std::make_unique<PowerModeWatch>(cell, std::move(registered).value());

  state.snapshot = new_runtime_snapshot();
  // Every problem of the start reaches the user, the missing crash protection last.
  state.queued_notices.assign(context.startup_notices.begin(), context.startup_notices.end());
  if (auto warning = crash_recovery_message()) state.queued_notices.push_back(*warning);
  show_next_notice(state);

  Task boot = Task::batch(
      {toolkit::main_window_id().map<toolkit::WindowId>(
           [](toolkit::WindowId id) { return AppMessage(msg::MainWindowId{id}); }),
       std::move(receiver).into_stream([](int) { return AppMessage(msg::Wake{}); })});
  return {std::move(state), std::move(boot)};
}

bool opens_hidden(const Settings& settings) { return settings.general.start_minimized; }

std::string text_locale(std::string_view interface_locale) {
  return interface_locale == "zh-TW" ? "zh-tw" : "en-us";
}

std::unique_ptr<toolkit::Application> make_application(BootContext context,
                                                        UiServices& services) {
  auto once = std::make_shared<std::optional<BootContext>>(std::move(context));
  auto program = std::make_unique<toolkit::Program<AppState, AppMessage>>(
      [once, &services]() {
        // The toolkit boots once; a second boot is a programming error.
        if (!*once) std::abort();
        BootContext taken = std::move(**once);
        once->reset();
        return boot_application(std::move(taken), services);
      },
      [](AppState& state, AppMessage message) {
        state.view_unchanged = false;
        Task task = app_update(state, std::move(message));
        if (refresh_home_line(state)) state.view_unchanged = false;
        state.exit_prompt_unsaved =
            state.exit_pending && !state.exiting && has_unsaved_changes(state);
        refresh_unsaved_flag(state);
        refresh_page_caches(state);
        return task;
      },
      [](const AppState& state) { return root_view(state); }, nullptr);
  program->with_subscription_from(&subscription_inputs,
                                  +[](const SubscriptionInputs& inputs) {
                                    return app_subscription(inputs);
                                  });
  program->with_theme([](const AppState& state) { return state.theme; });
  program->with_view_unchanged([](const AppState& state) { return state.view_unchanged; });
  // Started minimised, the window opens hidden; the window handle then puts it in the
  // notification area or, without one, minimises it to the taskbar.
  program->with_opens_hidden(
      [](const AppState& state) { return opens_hidden(state.settings.persisted()); });
  program->with_text_measurer(
      [](AppState& state, toolkit::TextMeasurer& text) { state.text_measurer = &text; });
  program->with_text_locale([](const AppState&) { return text_locale(*current_locale()); });
  return program;
}

}  // namespace quellmark
