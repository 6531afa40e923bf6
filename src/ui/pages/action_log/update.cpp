// The action log page's messages: the filters and the offset stay on the page; clearing,
// exporting and the detail reach the runtime, the file dialog and the settings draft.

#include "core/overloaded.h"
#include "toolkit/task.h"
#include "ui/app/update_parts.h"
#include "ui/pages/action_log/state.h"

namespace quellmark {

namespace {

using Message = ActionLogMessage;
using toolkit::Task;

Task back_to_top() {
  return toolkit::scroll_to_task(toolkit::WidgetId{kActionLogScrollId}, {0, 0});
}

}  // namespace

Task update_action_log(AppState& state, const ActionLogMessage& message) {
  return std::visit(
      Overloaded{
          [&](const Message::ClearLog&) {
            state.runtime->request_action_log_clear();
            // Shown empty at once, before the runtime has cleared its own.
            state.snapshot.action_log_entries =
                std::make_shared<const std::vector<ActionLogEntry>>();
            state.snapshot.action_summaries = std::make_shared<const ActionSummaries>();
            state.action_log_page.scroll_offset.set(0);
            return back_to_top();
          },
          [&](const Message::ExportCsv&) { return choose_action_log_export_path(state); },
          [&](const Message::SetLogMode& m) {
            state.settings.edit_draft(
                [&](Settings& draft) { draft.advanced.action_log_mode = m.mode; });
            return Task::none();
          },
          [&](const auto&) {
            return toggle_action_log_filter(state.action_log_page, message) ? back_to_top()
                                                                            : Task::none();
          },
      },
      message.value);
}

}  // namespace quellmark
