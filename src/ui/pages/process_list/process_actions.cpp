/*
 * Carries out what the user asks of the selected processes: quick actions, stopping, and opening
 * the file's location or properties. Rows become targets first, the runtime or the shell then does
 * the work, and a query thread waits for the outcome, which comes back as ActionFinished and ends
 * up in the page's notice. Stopping takes two steps, request_process_stop and then
 * confirm_process_stop. A tree stop also resolves its targets on a query thread before anything is
 * stopped.
 */
#include "ui/pages/process_list/process_actions.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/windows_path.h"
#include "observation/process_lists.h"
#include "ui/strings/strings.h"
#include "ui/tasks/runner_jobs.h"
#include "ui/tasks/shell_jobs.h"
#include "ui/tasks/stop_tree_job.h"
#include "ui/tasks/ui_query.h"

namespace quellmark {

namespace {

using Message = ProcessListMessage;

// No error means success, which is how process_action_finished reads it.
ProcessListMessage finished(std::optional<std::string> error, std::string name) {
  return {Message::ActionFinished{std::move(error), std::move(name)}};
}

// Waits on a query thread for the runtime's answer and turns it into ActionFinished.
template <class Wait>
toolkit::Task await_reply(const ProcessListServices& services, RuntimeReplyReceiver reply,
                          std::string name, Wait wait) {
  // The wait consumes the receiver, yet the lambda holding it is const and may need to be
  // copyable. Sharing ownership allows both, but it also means the wait can run only once.
  auto shared = std::make_shared<RuntimeReplyReceiver>(std::move(reply));
  return spawn_mapped_query(
      services.threads, [shared, wait] { return wait(std::move(*shared)); },
      [name = std::move(name)](std::optional<std::string> error) {
        return finished(std::move(error), name);
      });
}

// The runtime's sender of each quick action kind.
ProcessCommandQueue::QueuedReply queue_action(ProcessCommandQueue& runtime, std::uint8_t kind,
                                              std::vector<ProcessActionTarget> targets,
                                              std::uint8_t value) {
  switch (kind) {
    case 0:
      return runtime.queue_process_priority_action(std::move(targets), value);
    case 1:
      return runtime.queue_thread_priority_action(std::move(targets), value);
    case 2:
      return runtime.queue_io_priority_action(std::move(targets), value);
    case 3:
      return runtime.queue_gpu_priority_action(std::move(targets), value);
    case 4:
      return runtime.queue_memory_priority_action(std::move(targets), value);
    case 5:
      return runtime.queue_priority_boost_action(std::move(targets), value);
    case 6:
      return runtime.queue_efficiency_mode_action(std::move(targets), value);
    default:
      // Takes kind 7, and would take anything above it too. process_quick_action turns larger
      // kinds away before they get here.
      return runtime.queue_suspend_resume_action(std::move(targets), value);
  }
}

// The byte the runtime takes for a level; none when the level asks for no change.
std::optional<std::uint8_t> queued_value(std::uint8_t kind, std::uint8_t level) {
  // Kinds 2 to 4 use level 0 for "no change" and count from 1, so level 3 becomes byte 2. Kind 5
  // maps level 1 to 0 and level 2 to 1. The remaining kinds pass the level through, with 0 as an
  // ordinary value.
  switch (kind) {
    case 2:
    case 3:
    case 4:
      if (level == 0) return std::nullopt;
      return static_cast<std::uint8_t>(level - 1);
    case 5:
      if (level == 0) return std::nullopt;
      return static_cast<std::uint8_t>(level == 2 ? 1 : 0);
    default:
      return level;
  }
}

}  // namespace

// Gives exactly one target per row, in the same order. Rows that cannot be acted on become
// unidentified markers instead of being dropped, so callers can tell that part of the selection is
// out of reach.
std::vector<ProcessActionTarget> process_targets_from_snapshot(
    std::span<const ProcessSnapshotEntry> rows, std::uint32_t own_process_id) {
  std::vector<ProcessActionTarget> targets;
  targets.reserve(rows.size());
  for (const ProcessSnapshotEntry& row : rows) {
    // Tested before the identity fields, so a protected process or this program itself is marked
    // `false` even when its path is missing too.
    if (is_builtin_protected_process(row) || row.pid == own_process_id) {
      targets.push_back(ProcessActionTarget::unidentified(false));
    } else if (!row.image_path || !is_absolute_windows_path(row.image_path->text) ||
               !row.creation_time) {
      // The path and creation time are needed to identify an instance: Windows reuses process ids,
      // so a pid alone could come to mean another process.
      targets.push_back(ProcessActionTarget::unidentified(true));
    } else {
      ProcessInstanceTarget instance;
      instance.name = row.name;
      instance.executable_path = row.image_path->text;
      instance.session_id = row.session_id;
      instance.creation_time = *row.creation_time;
      instance.pid = row.pid;
      instance.service_account = service_account_of(row.service_account);
      targets.push_back(ProcessActionTarget::identified(std::move(instance)));
    }
  }
  return targets;
}

toolkit::Task process_quick_action(ProcessListPageState& state, std::uint8_t kind,
                                   std::uint8_t level, const Settings& settings,
                                   ProcessCommandQueue& runtime,
                                   const ProcessListServices& services) {
  if (!state.selection || kind > 7) return toolkit::Task::none();
  std::vector<ProcessActionTarget> targets =
      process_targets_from_snapshot(state.selection->rows, state.own_process_id);
  // Kinds 0 to 5 are the priority features, and the level must be among those currently offered
  // under the advanced setting. Kinds 6 and 7 have no such list and skip the check.
  if (kind <= 5) {
    const auto options = ui::priority_choice_options(static_cast<PriorityFeature>(kind),
                                                     settings.advanced.expose_all_priority_values);
    if (std::find(options.begin(), options.end(), ui::PriorityChoice{kind, level}) ==
        options.end()) {
      state.notice = translate_or_key("process_list.status_access_denied");
      return toolkit::Task::none();
    }
  }
  const std::optional<std::uint8_t> value = queued_value(kind, level);
  // A level that asks for no change ends here quietly, with no notice and nothing queued.
  if (!value) return toolkit::Task::none();
  auto queued = queue_action(runtime, kind, std::move(targets), *value);
  if (!queued) {
    state.notice = runtime_request_error_text(queued.error());
    return toolkit::Task::none();
  }
  return await_reply(services, std::move(queued).value(), state.selection->name,
                     &await_process_action_reply);
}

// Moves the selection into the pending confirmation, so the targets are fixed at this moment.
// Nothing is stopped until confirm_process_stop runs.
void request_process_stop(ProcessListPageState& state, bool tree) {
  state.context_menu_at.reset();
  if (!state.selection) return;
  state.pending_stop = PendingStopConfirmation{std::move(*state.selection), tree};
  // Moving from the value leaves the optional engaged, so it has to be cleared explicitly.
  state.selection.reset();
}

toolkit::Task confirm_process_stop(ProcessListPageState& state, ProcessCommandQueue& runtime,
                                   const ProcessListServices& services) {
  if (!state.pending_stop) return toolkit::Task::none();
  PendingStopConfirmation pending = std::move(*state.pending_stop);
  // Cleared before any work starts, so a second confirmation finds nothing pending and does
  // nothing.
  state.pending_stop.reset();
  std::vector<ProcessActionTarget> targets =
      process_targets_from_snapshot(pending.target.rows, state.own_process_id);
  // A copy, because the loop below still reads `targets` while it may replace `checked` with an
  // error.
  Result<std::vector<ProcessActionTarget>, std::string> checked = targets;
  for (const ProcessActionTarget& target : targets) {
    if (const auto* marker = std::get_if<UnidentifiedProcessTarget>(&target.target)) {
      // A single unidentified target turns the whole request into an error, even if the others are
      // fine.
      checked = Err<std::string>{std::string(identify_process_error_text(marker->identity_unknown))};
      break;
    }
  }
  if (!pending.tree) return stop_process_request(state, runtime, services, std::move(checked));

  StopTreeSelection selection;
  if (checked) {
    selection = std::move(checked).value();
  } else {
    // The error travels into the tree query instead of ending here, so the tree path reports
    // through StopTargetsResolved in either case.
    selection = std::move(checked).error();
  }
  // The query captures references to these two services, not `services` itself, so both must
  // outlive the query thread's work.
  platform::Processes& processes = services.snapshot.processes;
  platform::PathResolver& paths = services.paths;
  return spawn_mapped_query(
      services.threads,
      [&processes, &paths, selection = std::move(selection)] {
        return resolve_stop_tree_targets(processes, paths, selection);
      },
      [](Result<std::vector<ProcessActionTarget>, std::string> resolved) {
        return ProcessListMessage{Message::StopTargetsResolved{
            std::make_shared<const Result<std::vector<ProcessActionTarget>, std::string>>(
                std::move(resolved))}};
      });
}

toolkit::Task stop_process_request(ProcessListPageState& state, ProcessCommandQueue& runtime,
                                   const ProcessListServices& services,
                                   Result<std::vector<ProcessActionTarget>, std::string> targets) {
  if (!targets) {
    state.notice = std::move(targets).error();
    return toolkit::Task::none();
  }
  std::vector<ProcessActionTarget> list = std::move(targets).value();
  std::string name;
  // The name has to be read before the list is moved into the command. It stays empty for an empty
  // list or when the first target is unidentified.
  if (!list.empty()) {
    if (const ProcessInstanceTarget* first = list.front().instance()) name = first->name;
  }
  // The sender travels with the command and the receiver stays here to be waited on. If the queue
  // refuses the command, its error goes to the notice and no wait is started.
  auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
  auto queued = runtime.enqueue_runtime_command(RuntimeCommand::for_targets(
      RuntimeCommandKind::StopProcesses, 0, std::move(list), std::move(sender)));
  if (!queued) {
    state.notice = runtime_request_error_text(queued.error());
    return toolkit::Task::none();
  }
  return await_reply(services, std::move(receiver), std::move(name), &await_stop_processes_reply);
}

void process_action_finished(ProcessListPageState& state, const std::optional<std::string>& error,
                             const std::string& name) {
  if (error) {
    state.notice = *error;
    return;
  }
  state.notice = fill_placeholders(translate_or_key("process_list.quick_action_applied"),
                                   {"action", "name"},
                                   {translate_or_key("common.actions"), name});
}

toolkit::Task open_selected_location(const ProcessListPageState& state,
                                     const ProcessListServices& services) {
  if (!state.selection) return toolkit::Task::none();
  platform::ShellServices& shell = services.shell;
  return spawn_mapped_query(
      services.threads,
      [&shell, path = state.selection->executable_path] { return open_file_location(shell, path); },
      [name = state.selection->name](std::optional<std::string> error) {
        return finished(std::move(error), name);
      });
}

// Works as open_selected_location does, and likewise does nothing without a selection; only the
// shell call differs.
toolkit::Task open_selected_properties(const ProcessListPageState& state,
                                       const ProcessListServices& services) {
  if (!state.selection) return toolkit::Task::none();
  platform::ShellServices& shell = services.shell;
  return spawn_mapped_query(
      services.threads,
      [&shell, path = state.selection->executable_path] {
        return open_executable_properties(shell, path);
      },
      [name = state.selection->name](std::optional<std::string> error) {
        return finished(std::move(error), name);
      });
}

}  // namespace quellmark
