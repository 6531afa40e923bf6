// The Memory Trim page's messages as the shell takes them: Trim now goes to the runner, Browse
// opens the file picker, and the rest edits the settings on show.

#include "ui/app/update_parts.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/tasks/runner_jobs.h"

namespace quellmark {

toolkit::Task handle_memory_trim(AppState& state, const MemoryTrimMessage& message) {
  if (std::holds_alternative<MemoryTrimMessage::TrimNow>(message.value))
    return await_runtime_reply(state, state.runtime->queue_memory_trim_now(),
                               &await_memory_trim_reply);
  if (std::holds_alternative<MemoryTrimMessage::PickExecutable>(message.value))
    return pick_executable_task(state, Page::MemoryTrim);
  state.settings.edit_profile([&](Settings& edited) {
    state.pages->memory_trim(state.memory_trim_page, edited.memory_trim, message, state.paths);
  });
  return toolkit::Task::none();
}

}  // namespace quellmark
