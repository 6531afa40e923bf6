// The process list's messages as the shell takes them: the details panel's plan list is the
// shell's to load, a paused list drops the snapshots that still arrive, and the rest goes to the
// page's update with what it reaches of the machine.

#include "ui/app/update_parts.h"
#include "ui/pages/process_list/state.h"

namespace quellmark {

toolkit::Task handle_process_list(AppState& state, ProcessListMessage message) {
  using Kind = ProcessListMessage::Kind;
  if (message.requests_power_plans()) return request_power_plan_list(state);
  const Kind kind = message.kind();
  if ((kind == Kind::Refresh || kind == Kind::SnapshotLoaded) &&
      state.process_list_page.population_paused) {
    clear_process_list_snapshot(state.process_list_page, message);
    return toolkit::Task::none();
  }
  const ProcessListServices services = process_list_services(state);
  toolkit::Task task = state.pages->process_list(state.process_list_page, std::move(message),
                                                 state.settings, process_command_queue(state),
                                                 services);
  return std::move(task).map<ProcessListMessage>([](ProcessListMessage page_message) {
    return AppMessage(msg::ProcessList{std::move(page_message)});
  });
}

}  // namespace quellmark
