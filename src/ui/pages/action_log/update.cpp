// The action log page's messages: the filters and the offset stay on the page; clearing,
// exporting and the detail reach the runtime, the file dialog and the settings draft.

#include "core/overloaded.h"
#include "toolkit/task.h"
#include "ui/pages/action_log/state.h"

namespace quellmark {

namespace {

using Message = ActionLogMessage;
using toolkit::Task;

Task back_to_top() {
  return toolkit::scroll_to_task(toolkit::WidgetId{kActionLogScrollId}, {0, 0});
}

}  // namespace

PageOutcome update_action_log(ActionLogPageState& page, SettingsStore& store,
                              const ActionLogMessage& message) {
  return std::visit(
      Overloaded{
          [&](const Message::ClearLog&) {
            // Shown empty at once, before the runtime has cleared its own.
            page.scroll_offset.set(0);
            return PageOutcome::of(back_to_top()).and_ask(shell_request::ClearActionLog{});
          },
          [&](const Message::ExportCsv&) {
            return PageOutcome::ask(shell_request::ChooseActionLogExportPath{});
          },
          [&](const Message::ExportPathChosen& m) {
            if (!m.path) return PageOutcome::none();
            return PageOutcome::ask(shell_request::ExportActionLog{*m.path});
          },
          [&](const Message::SetLogMode& m) {
            store.edit_draft([&](Settings& draft) { draft.advanced.action_log_mode = m.mode; });
            return PageOutcome::none();
          },
          [&](const auto&) {
            return toggle_action_log_filter(page, message) ? PageOutcome::of(back_to_top())
                                                           : PageOutcome::none();
          },
      },
      message.value);
}

}  // namespace quellmark
