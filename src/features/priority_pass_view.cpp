#include "features/priority_pass_view.h"

#include <algorithm>

#include "observation/process_lookup.h"

namespace quellmark {

Result<PriorityPassView, PriorityPassPause> observe_priority_pass_view(
    ControlContext& context, RuntimeObservations& observations,
    const PriorityPassViewRequest& request) {
  using Pause = Err<PriorityPassPause>;
  PriorityPassView view;
  if (request.own_session_needed) {
    const auto own_session = context.processes.session_id(context.own_process_id);
    if (!own_session) {
      return Pause{
          {"current Windows session is unknown", "Paused: current Windows session is unknown."}};
    }
    view.own_session = *own_session;
  }

  auto listed = request.details ? observations.observe_process_list_with_details()
                                : observations.observe_process_list();
  if (!listed) return Pause{{"process list unavailable", listed.error().message}};
  view.rows = std::move(*listed);
  view.facts = observations.instance_facts();

  view.target = empty_visible_window_target();
  if (request.visible_window_detection) {
    auto visible = observations.observe_visible_windows();
    if (!visible) {
      return Pause{{"visible windows are unavailable", "Paused: visible windows are unavailable."}};
    }
    view.target = visible_window_target_from_apps(
        visible_window_apps(view.facts, context.processes, *view.rows, *visible));
  }

  if (request.foreground_pid) {
    const std::vector<ProcessSnapshotEntry>& rows = *view.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].pid != *request.foreground_pid) continue;
      view.foreground_path = known_image_path(view.facts, context.processes, rows[i], i);
      break;
    }
  }
  return view;
}

void PriorityPassMemory::set_held_names(const std::vector<std::string_view>& names) {
  const bool unchanged = made_ && names_made_ == status.controlled_names.size() &&
                         std::equal(names.begin(), names.end(), held_names_.begin(),
                                    held_names_.end());
  if (unchanged) return;
  held_names_.assign(names.begin(), names.end());
  assign_lowercase_name_set(status.controlled_names, names);
  names_made_ = status.controlled_names.size();
  made_ = true;
}

}  // namespace quellmark
