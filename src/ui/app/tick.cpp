// The Tick collects what the runtime, the notification area and the window left in shared
// places, and drives the refresh of the pages that show live data.

#include "runtime/runner.h"
#include "settings/settings_compare.h"
#include "ui/app/app_theme.h"
#include "ui/strings/strings.h"
#include "ui/tasks/dashboard.h"
#include "ui/app/update_parts.h"
#include "ui/app/watchdog_notice.h"

namespace quellmark {

namespace {

using toolkit::Task;

// Whole seconds since `since`, as the refresh intervals count them.
bool whole_seconds_passed(Instant now, Instant since, long long seconds) {
  return std::chrono::duration_cast<std::chrono::seconds>(now - since).count() >= seconds;
}

// False when the command was refused.
bool apply_tray_command(AppState& state, const TrayCommand& command) {
  SettingsStoreResult<bool> applied = false;
  if (const auto* master = std::get_if<tray_command::SetMasterSwitch>(&command)) {
    applied = state.settings.set_master_switch(master->on);
  } else {
    const auto& feature = std::get<tray_command::SetFeature>(command);
    if (!is_feature_page(feature.page)) {
      state.status = "Unknown tray feature toggle.";
      return false;
    }
    applied = state.settings.set_feature_enabled(
        feature.battery,
        FEATURE_ENABLED_FLAGS[page_id(feature.page) - kFeatureEnabledFlagsFirstPage], feature.on);
  }
  if (!applied) {
    state.status = settings_store_error_to_string(applied.error());
    return false;
  }
  publish_runtime_config(state);
  return true;
}

// The sample is asked for without a thread of its own: the dashboard's relay answers it.
Task start_dashboard_sample(AppState& state) {
  return Task::run(
      [handle = state.dashboard, threads = &state.services->threads](toolkit::TaskSink sink) {
        auto answer = [sink](DashboardOutcome outcome) {
          sink.emit(toolkit::AnyMessage(
              AppMessage(msg::Home{{HomeMessage::DashboardSampled{std::move(outcome)}}})));
        };
        if (auto failure = handle->post_sample_request(*threads, answer))
          answer(Err<std::string>{std::move(*failure)});
      });
}

}  // namespace

std::string watchdog_loss_status(const WatchdogLossNotice& loss) {
  if (loss.unresponsive) {
    return translate_or_key(loss.restarted ? "status.watchdog_unresponsive_restarted"
                                           : "status.watchdog_unresponsive_lost");
  }
  const std::string code = std::to_string(loss.exit_code);
  return fill_placeholders(
      translate_or_key(loss.restarted ? "status.watchdog_restarted" : "status.watchdog_lost"),
      {"code"}, {code});
}

std::string_view watchdog_loss_title_key(const WatchdogLossNotice& loss) {
  return loss.restarted ? "status.watchdog_restarted_title" : "home.crash_protection_off";
}

bool showing_crash_protection_notice(const AppState& state) {
  return state.crash_protection_notice && !state.status.empty() &&
         state.crash_protection_notice->text == state.status;
}

bool show_crash_protection_notice(AppState& state, std::string title_key, std::string text) {
  if (!state.status.empty() && !showing_crash_protection_notice(state)) return false;
  state.status = text;
  state.crash_protection_notice = AppState::CrashProtectionNotice{std::move(title_key),
                                                                  std::move(text)};
  return true;
}

std::string status_title_key(const AppState& state) {
  return showing_crash_protection_notice(state) ? state.crash_protection_notice->title_key
                                                : std::string("common.error");
}

namespace {

// What the tick's period is chosen by of the notification area's icon.
std::pair<bool, bool> tray_icon_state(const AppState& state) {
  return {state.tray_icon.has_value(), state.tray_icon && state.tray_icon->added};
}

// Applies the menu's commands at once, each in turn; false when one was refused.
bool apply_tray_commands(AppState& state, const std::vector<TrayCommand>& commands) {
  bool all_applied = true;
  for (const TrayCommand& command : commands)
    all_applied = apply_tray_command(state, command) && all_applied;
  return all_applied;
}

// Adds the icon while one is wanted and not shown; true when that changed the status line.
bool add_wanted_tray_icon(AppState& state) {
  const bool tray_wanted = state.settings.persisted().general.start_minimized ||
                           state.settings.draft().general.hide_to_tray;
  if (!tray_wanted || (state.tray_icon && state.tray_icon->added)) return false;
  const std::string status_before = state.status;
  setup_tray_window(state);
  return state.status != status_before;
}

// The window's mode follows what the notification area did; true when it asked for something.
bool follow_notification_area_window_mode(AppState& state, std::vector<Task>& tasks) {
  const bool show = show_requested().exchange(false);
  const bool hidden = main_window_hidden().load();
  if (!show && hidden == state.hidden) return false;
  state.hidden = hidden;
  if (state.window_id) tasks.push_back(window_mode_task(state, hidden));
  return true;
}

// Takes what the runtime published; true when there was something new.
bool take_runtime_snapshot(AppState& state) {
  auto polled = state.runtime->poll_runtime_snapshot(state.snapshot.status_generation);
  if (!polled) return false;
  if (polled->theme_generation != state.snapshot.theme_generation)
    state.theme = build_app_theme(state.settings.draft().general, state.services->appearance);
  set_suspended_process_ids(state.process_list_page,
                            polled->status->app_suspension.suspended_pids);
  state.snapshot = std::move(*polled);
  return true;
}

// While no watchdog takes commands, Home says so in place of the master switch's line; true
// when that changed.
bool follow_crash_protection_state(AppState& state) {
  const bool off = state.runtime->crash_protection_off();
  if (off == state.home_page.crash_protection_off) return false;
  state.home_page.crash_protection_off = off;
  return true;
}

// The watchdog ended: the user hears that crash protection was lost, and whether a new watchdog
// took over. Kept until no other message is showing; a later outcome replaces an earlier one
// still on screen. True when that changed the status line.
bool show_watchdog_loss(AppState& state) {
  if (!state.status.empty() && !showing_crash_protection_notice(state)) return false;
  auto loss = take_watchdog_loss_notice();
  if (!loss) return false;
  const std::string before = state.status;
  show_crash_protection_notice(state, std::string(watchdog_loss_title_key(*loss)),
                               watchdog_loss_status(*loss));
  return state.status != before;
}

// Executables that kept failing go into the exclusion lists; a refused merge hands them back to
// the runtime for a later try. True when the runtime handed any over.
bool merge_suppressed_executables(AppState& state) {
  auto lists = state.runtime->take_suppressed_executables(state.suppressed_generation);
  if (!lists) return false;
  auto merged = state.settings.apply_suppressed_executables_patch(*lists);
  if (merged) {
    state.suppressed_retry_pending = false;
    publish_runtime_config(state);
  } else {
    state.status = settings_store_error_to_string(merged.error());
    state.runtime->return_suppressed_executables(std::move(*lists));
    state.suppressed_retry_pending = true;
  }
  return true;
}

// Starts the refresh of the pages that show live data, as each one's interval comes round; true
// when a refresh started that may change what the window shows.
bool refresh_live_pages(AppState& state, std::vector<Task>& tasks) {
  bool news = false;
  const Instant now = state.services->clock.now();
  const bool paused = state.process_list_page.population_paused;
  if (!paused && state.current_page == Page::ProcessList &&
      whole_seconds_passed(now, state.last_process_refresh, 1)) {
    state.last_process_refresh = now;
    news = true;  // the page handles its refresh in update, which may change what it shows
    tasks.push_back(refresh_process_list(state));
  }
  // A sample or a running-app load that starts changes nothing shown; its answer may.
  if (!paused && has_app_picker(state.current_page) && !state.running_apps_loading &&
      whole_seconds_passed(now, state.last_running_apps_load, 3)) {
    state.last_running_apps_load = now;
    tasks.push_back(start_running_apps_job(state));
  }
  if (state.current_page == Page::Home && !state.home_page.metrics_paused &&
      !state.home_page.sample_pending &&
      whole_seconds_passed(now, state.last_dashboard_sample, 1)) {
    state.home_page.sample_pending = true;
    state.last_dashboard_sample = now;
    tasks.push_back(start_dashboard_sample(state));
  }
  return news;
}

}  // namespace

Task handle_wake(AppState& state) {
  const auto icon_before = tray_icon_state(state);
  setup_tray_window(state);
  Task task = dispatch(state, msg::Tick{});
  if (tray_icon_state(state) != icon_before) state.view_unchanged = false;
  return task;
}

Task handle_tick(AppState& state) {
  const auto icon_before = tray_icon_state(state);
  const std::vector<TrayCommand> commands = take_tray_commands();
  const bool commands_applied = apply_tray_commands(state, commands);
  // Most Ticks touch nothing, so the status line is compared only around the steps that can
  // write it without also counting as news.
  bool status_changed = add_wanted_tray_icon(state);
  if (!commands_applied) return restore_main_window(state);
  if (exit_requested().exchange(false)) return dispatch(state, msg::ExitRequested{});

  std::vector<Task> tasks;
  bool news = !commands.empty();
  news = follow_notification_area_window_mode(state, tasks) || news;
  news = take_runtime_snapshot(state) || news;
  news = follow_crash_protection_state(state) || news;
  status_changed = show_watchdog_loss(state) || status_changed;
  news = merge_suppressed_executables(state) || news;
  if (!state.hidden) news = refresh_live_pages(state, tasks) || news;
  // Most Ticks find nothing new; the view then stays as it was built, and so does the
  // subscription, whose period follows the icon.
  state.view_unchanged = !news && !status_changed && tray_icon_state(state) == icon_before;
  return tasks.empty() ? Task::none() : Task::batch(std::move(tasks));
}

}  // namespace quellmark
