#pragma once

// What the process list does to the processes it shows, always through the automation runtime or
// a query thread: quick actions, stopping (a tree too) after the user confirmed, Explorer and the
// Properties sheet. Every outcome comes back as an ActionFinished message.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "observation/process_snapshot.h"
#include "runtime/process_command_queue.h"
#include "settings/settings.h"
#include "toolkit/task.h"
#include "ui/pages/process_list/state.h"

namespace quellmark {

// One target per row, in row order: the instance, or a marker for a row the runtime must refuse
// (protected or the program itself: cannot modify; no absolute image path or no creation time:
// cannot identify).
std::vector<ProcessActionTarget> process_targets_from_snapshot(
    std::span<const ProcessSnapshotEntry> rows, std::uint32_t own_process_id);

// The text a marker's reason gives.
inline std::string_view identify_process_error_text(bool identity_unknown) {
  return unidentified_target_outcome(UnidentifiedProcessTarget{identity_unknown});
}

toolkit::Task process_quick_action(ProcessListPageState& state, std::uint8_t kind,
                                   std::uint8_t level, const Settings& settings,
                                   ProcessCommandQueue& runtime,
                                   const ProcessListServices& services);

void request_process_stop(ProcessListPageState& state, bool tree);
toolkit::Task confirm_process_stop(ProcessListPageState& state, ProcessCommandQueue& runtime,
                                   const ProcessListServices& services);

// Queues the stop of the targets, or shows the text that refused them.
toolkit::Task stop_process_request(ProcessListPageState& state, ProcessCommandQueue& runtime,
                                   const ProcessListServices& services,
                                   Result<std::vector<ProcessActionTarget>, std::string> targets);

void process_action_finished(ProcessListPageState& state, const std::optional<std::string>& error,
                             const std::string& name);

toolkit::Task open_selected_location(const ProcessListPageState& state,
                                     const ProcessListServices& services);
toolkit::Task open_selected_properties(const ProcessListPageState& state,
                                       const ProcessListServices& services);

}  // namespace quellmark
