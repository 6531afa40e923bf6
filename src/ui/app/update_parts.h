#pragma once

// The handlers the top-level update dispatches to, one group per concern.

#include <optional>
#include <string>

#include "core/overloaded.h"
#include "toolkit/task.h"
#include "ui/app/app_message.h"
#include "ui/app/app_state.h"
#include "ui/app/routing.h"

namespace quellmark {

// Re-dispatch: the update calls itself with a message built on the spot.
toolkit::Task dispatch(AppState& state, AppMessage message);

// Tick and wake.
toolkit::Task handle_wake(AppState& state);
toolkit::Task handle_tick(AppState& state);

// Navigation.
toolkit::Task navigate_to(AppState& state, Page page);
toolkit::Task nav_item_pressed(AppState& state, Page page);
toolkit::Task history_step(AppState& state, bool forward);
void toggle_navigation_collapsed(AppState& state);
// Starts the power plan list job unless one is in flight; the empty task then.
toolkit::Task request_power_plan_list(AppState& state);
toolkit::Task start_running_apps_job(AppState& state);
toolkit::Task refresh_process_list(AppState& state);
// What the process list's update reaches: the queue its actions go to and the machine its jobs
// read.
ProcessCommandQueue& process_command_queue(AppState& state);
ProcessListServices process_list_services(AppState& state);

// Save, discard and exit.
// An open editor holds a working copy: Save, a profile change and the settings files wait.
bool editor_holds_changes(const AppState& state);
// A typed text on some page is not a value yet.
bool has_invalid_page_draft(const AppState& state);
// Some page holds edits it writes itself on Save, outside the settings.
bool page_writes_pending(const AppState& state);
bool has_unsaved_changes(const AppState& state);
toolkit::Task save(AppState& state);
void discard(AppState& state);
void select_profile(AppState& state, PowerProfile profile);
void clear_page_drafts(AppState& state);
void publish_runtime_config(AppState& state);
toolkit::Task exit_requested_message(AppState& state);
void cancel_exit(AppState& state);
toolkit::Task exit_without_saving(AppState& state);
toolkit::Task request_exit(AppState& state);
toolkit::Task shutdown_finished(AppState& state, std::optional<std::string> failure);
toolkit::Task finish_exit(AppState& state);

// Window handle, close and restore.
toolkit::Task main_window_id(AppState& state, std::optional<toolkit::WindowId> id);
toolkit::Task window_handle(AppState& state, std::optional<void*> handle);
toolkit::Task close_requested(AppState& state);
toolkit::Task restore_main_window(AppState& state);
toolkit::Task window_mode_task(const AppState& state, bool hidden);
// Brings the notification-area icon in line with the settings; true while closing hides the
// window to it.
bool setup_tray_window(AppState& state);

// Relaunch as administrator: refused while changes are unsaved, else the exit follows.
toolkit::Task relaunch_as_admin(AppState& state);
// Home's By Time line, worked out again while Home shows; true when it changed.
bool refresh_home_line(AppState& state);

// Files.
toolkit::Task open_settings_file_dialog(AppState& state, bool export_file);
void settings_file_chosen(AppState& state, std::optional<std::string> path, bool export_file);
void action_log_export_path_chosen(AppState& state, std::optional<std::string> path);
toolkit::Task pick_executable_task(AppState& state, Page page);
toolkit::Task choose_action_log_export_path(AppState& state);
toolkit::Task executable_picked(AppState& state, msg::ExecutablePicked picked);

// Job results.
// A request the runner queued: its reply, awaited off the interface thread, shows in the status
// line; one it could not queue shows why at once.
toolkit::Task await_runtime_reply(AppState& state, ProcessCommandQueue::QueuedReply queued,
                                  std::optional<std::string> (*await)(RuntimeReplyReceiver));
void running_apps_loaded(AppState& state, const Result<std::vector<RunningApp>, std::string>& result);
void power_plans_loaded(AppState& state,
                        const Result<std::vector<PowerPlanInfo>, std::string>& result);
void show_status(AppState& state, std::optional<std::string> text);

// The one way a periodic job reports: a failure equal to the last one since the job's last
// success is not shown again.
void report_periodic_failure(AppState& state, std::optional<std::string>& last_failure,
                             const std::string& text);

}  // namespace quellmark
