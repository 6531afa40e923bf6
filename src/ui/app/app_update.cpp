/*
 * Takes each message the application receives and changes the state for it, returning the task
 * that carries any further work. While a shutdown runs, a filter first drops nearly everything;
 * what passes is visited by alternative. Small changes are made on the spot, larger ones by the
 * handlers from update_parts.h, and page messages go to their router. The program's update step
 * clears view_unchanged before calling in and refreshes the derived flags and caches afterwards,
 * so handlers need not do either.
 */
#include "ui/app/app.h"

#include "ui/app/update_parts.h"

namespace quellmark {

namespace {

// While the shutdown runs, only the job results that clear flags, and the one that ends the
// exit, get through.
bool passes_exit_filter(const AppMessage& message) {
  if (std::holds_alternative<msg::RunningAppsLoaded>(message) ||
      std::holds_alternative<msg::ShutdownFinished>(message) ||
      std::holds_alternative<msg::PowerPlansLoaded>(message)) {
    return true;
  }
  // For pages the outer type is not enough: a msg::Home passes when it carries DashboardSampled
  // and is dropped when it carries anything else.
  if (const auto* home = std::get_if<msg::Home>(&message))
    return std::holds_alternative<HomeMessage::DashboardSampled>(home->message.value);
  if (const auto* settings = std::get_if<msg::Settings>(&message))
    return std::holds_alternative<SettingsMessage::UpdateCheckResult>(settings->message.value);
  if (const auto* list = std::get_if<msg::ProcessList>(&message))
    return std::holds_alternative<ProcessListMessage::SnapshotLoaded>(list->message.value);
  // Ticks, wakes and user input end here, so no periodic work or edit starts during the shutdown.
  return false;
}

// What a message dropped while exiting still owes its page.
void exit_filter_dropped(AppState& state, const AppMessage& message) {
  if (const auto* settings = std::get_if<msg::Settings>(&message))
    settings_message_dropped(state.settings_ui, settings->message);
}

}  // namespace

// Runs the whole update, exit filter included, so a message sent on from a handler gets no way
// around the shutdown.
toolkit::Task dispatch(AppState& state, AppMessage message) {
  return app_update(state, std::move(message));
}

void show_status(AppState& state, std::optional<std::string> text) {
  // Replaces whatever is on the status, even an undismissed notice, and leaves the queued notices
  // where they are.
  if (text) state.status = std::move(*text);
}

void report_periodic_failure(AppState& state, std::optional<std::string>& last_failure,
                             const std::string& text) {
  // A job that fails on every run would otherwise put the same text back after each dismissal.
  // Each job needs its own last_failure, or one job's failure would be compared with another's.
  if (first_report_of(last_failure, text)) state.status = text;
}

toolkit::Task app_update(AppState& state, AppMessage message) {
  // Has to come before the visit, which moves the message away; the filter and the dropped-message
  // step only read it.
  if (state.exiting && !passes_exit_filter(message)) {
    exit_filter_dropped(state, message);
    return toolkit::Task::none();
  }
  using toolkit::Task;
  // Every branch must return a Task, as std::visit needs one common type; branches whose work is
  // done at once return Task::none().
  return std::visit(
      Overloaded{
          [&](msg::Wake) { return handle_wake(state); },
          [&](msg::Tick) { return handle_tick(state); },
          [&](msg::PageSearchChanged m) {
            state.page_search = std::move(m.text);
            return Task::none();
          },
          [&](msg::DismissStatus) {
            // The clear must come first, because show_next_notice does nothing while the status
            // has text. With A shown and B queued, this removes A and then shows B; the other way
            // round, B would stay queued behind an empty status.
            state.status.clear();
            show_next_notice(state);
            return Task::none();
          },
          [&](msg::HistoryStep m) { return history_step(state, m.forward); },
          [&](msg::ToggleNavigationCollapsed) {
            toggle_navigation_collapsed(state);
            return Task::none();
          },
          [&](msg::NavItemPressed m) { return nav_item_pressed(state, m.page); },
          [&](msg::ToggleFeatureInfo) {
            state.feature_info_open = !state.feature_info_open;
            return Task::none();
          },
          [&](msg::ToggleSidePanel) {
            state.side_panel_collapsed = !state.side_panel_collapsed;
            return Task::none();
          },
          [&](msg::NavigateTo m) { return navigate_to(state, m.page); },
          [&](msg::RelaunchAsAdmin) { return relaunch_as_admin(state); },
          [&](msg::RunningAppsLoaded m) {
            // A load that failed still goes to the handler, as the error in the Result; only a
            // null pointer is skipped.
            if (m.result) running_apps_loaded(state, *m.result);
            return Task::none();
          },
          [&](msg::PowerPlansLoaded m) {
            if (m.result) power_plans_loaded(state, *m.result);
            return Task::none();
          },
          [&](msg::ShowStatus m) {
            show_status(state, std::move(m.text));
            return Task::none();
          },
          [&](msg::OpenSettingsFileDialog m) {
            return open_settings_file_dialog(state, m.export_file);
          },
          [&](msg::ExecutablePicked m) { return executable_picked(state, std::move(m)); },
          [&](msg::MainWindowId m) { return main_window_id(state, m.id); },
          [&](msg::WindowHandle m) { return window_handle(state, m.handle); },
          [&](msg::CloseRequested) { return close_requested(state); },
          [&](msg::ExitRequested) { return exit_requested_message(state); },
          [&](msg::Save) { return save(state); },
          [&](msg::Discard) {
            discard(state);
            return Task::none();
          },
          [&](msg::SelectProfile m) {
            select_profile(state, m.profile);
            return Task::none();
          },
          [&](msg::CancelExit) {
            // Reached only while the exit is still a question: once exiting is set, the filter
            // drops this message.
            cancel_exit(state);
            return Task::none();
          },
          [&](msg::ExitWithoutSaving) { return exit_without_saving(state); },
          [&](msg::ShutdownFinished m) { return shutdown_finished(state, std::move(m.failure)); },
          // A page's message goes to its router overload as it came, never rebuilt into a new
          // message: that trips GCC 12's maybe-uninitialized check on the pages' string-holding
          // messages at -O2. An alternative neither handled here nor routed does not compile.
          [&]<RoutedPageMessage Carried>(Carried&& carried) -> Task {
            // The branches above win for the types they name, since an exact non-template match is
            // preferred to this template.
            return route_page_message(state, std::move(carried));
          },
      },
      std::move(message));
}

}  // namespace quellmark
