// The App Suspension page's messages as the shell takes them: Browse opens the file picker, a
// rule's Freeze or Thaw goes to the runner, and the rest edits the settings on show.

#include "ui/app/update_parts.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/tasks/runner_jobs.h"

namespace quellmark {

toolkit::Task handle_app_suspension(AppState& state, const AppSuspensionMessage& message) {
  if (std::holds_alternative<AppSuspensionMessage::PickExecutable>(message.value))
    return pick_executable_task(state, Page::AppSuspension);
  std::optional<AppSuspensionRequest> request;
  state.settings.edit_profile([&](Settings& edited) {
    request = state.pages->app_suspension(state.app_suspension_page, edited.app_suspension,
                                          state.snapshot.status->app_suspension,
                                          state.non_interactive_app_paths, message, state.paths);
  });
  if (!request) return toolkit::Task::none();
  return await_runtime_reply(
      state,
      state.runtime->queue_app_suspension_request(request->executable_path, request->freeze),
      &await_app_suspension_reply);
}

}  // namespace quellmark
