#include "ui/pages/process_list/process_details_loading.h"

#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "control/attribute_calls.h"
#include "control/efficiency_mode.h"
#include "control/gpu_priority_control.h"
#include "control/thread_calls.h"
#include "recovery/recovery_client.h"
#include "ui/pages/process_list/process_actions.h"
#include "ui/tasks/ui_query.h"

namespace quellmark {

namespace {

using Reading = std::function<std::optional<std::uint8_t>(OpenedProcessTarget&)>;

template <class T>
std::optional<std::uint8_t> mapped(const ControlResult<T>& read,
                                   std::optional<std::uint8_t> (*map)(T)) {
  if (!read) return std::nullopt;
  return map(*read);
}

// Every thread of the process at one priority, else none: a process whose threads differ has no
// single thread priority.
std::optional<std::uint8_t> common_thread_priority(platform::ThreadControl& threads,
                                                   ThreadSnapshotCache& cache,
                                                   OpenedProcessTarget& process) {
  auto ids = enumerate_process_threads(threads, cache, process.key.process_id);
  if (!ids || ids->empty()) return std::nullopt;
  std::optional<std::int32_t> common;
  for (std::uint32_t id : *ids) {
    auto thread = open_thread_of_process(threads, process.key, id);
    if (!thread) return std::nullopt;
    auto priority = get_thread_priority(threads, *thread);
    thread->handle.reset();
    if (!priority) return std::nullopt;
    if (common && *common != *priority) return std::nullopt;
    common = *priority;
  }
  return thread_priority_choice_of(*common);
}

std::optional<std::uint8_t> boost_choice(const ControlResult<bool>& disabled) {
  if (!disabled) return std::nullopt;
  return static_cast<std::uint8_t>(*disabled ? 2 : 1);
}

}  // namespace

std::optional<std::uint8_t> process_priority_choice_of(std::uint32_t priority_class) {
  switch (priority_class) {
    case 0x100:
      return 1;
    case 0x80:
      return 2;
    case 0x8000:
      return 3;
    case 0x20:
      return 4;
    case 0x4000:
      return 5;
    case 0x40:
      return 6;
    default:
      return std::nullopt;
  }
}

std::uint8_t thread_priority_choice_of(std::int32_t priority) {
  switch (priority) {
    case 15:
      return 1;
    case 2:
      return 2;
    case 1:
      return 3;
    case -1:
      return 5;
    case -2:
      return 6;
    case -15:
      return 7;
    default:
      // Levels between the named ones run as normal threads.
      return 4;
  }
}

std::optional<std::uint8_t> io_priority_choice_of(std::uint32_t hint) {
  if (hint >= 5) return std::nullopt;
  return static_cast<std::uint8_t>(5 - hint);
}

std::optional<std::uint8_t> gpu_priority_choice_of(std::uint32_t priority_class) {
  if (priority_class >= 6) return std::nullopt;
  return static_cast<std::uint8_t>(6 - priority_class);
}

std::optional<std::uint8_t> memory_priority_choice_of(std::uint32_t priority) {
  if (priority == 0 || priority > 5) return std::nullopt;
  return static_cast<std::uint8_t>(priority);
}

ProcessDetails load_process_details(ProcessSelection selection, bool allow_other_session,
                                    ControlContext& context, platform::ThreadControl& threads) {
  ProcessDetails details;
  std::vector<ProcessTarget> targets;
  for (const ProcessActionTarget& target :
       process_targets_from_snapshot(selection.rows, context.own_process_id)) {
    if (const ProcessInstanceTarget* instance = target.instance())
      targets.push_back(process_target_of(*instance));
  }
  details.selection = std::move(selection);
  if (targets.empty()) return details;

  ThreadSnapshotCache thread_snapshot;
  platform::ProcessControl& control = context.control;
  struct Kind {
    AccessProfile profile;
    bool any_session;
    Reading read;
  };
  const Kind kinds[] = {
      {AccessProfile::PropertyWrite, allow_other_session,
       [&](OpenedProcessTarget& p) {
         return mapped<std::uint32_t>(get_priority_class(control, *p.handle),
                                      &process_priority_choice_of);
       }},
      {AccessProfile::ThreadControl, allow_other_session,
       [&](OpenedProcessTarget& p) { return common_thread_priority(threads, thread_snapshot, p); }},
      {AccessProfile::PropertyWrite, allow_other_session,
       [&](OpenedProcessTarget& p) {
         return mapped<std::uint32_t>(get_io_priority(control, *p.handle), &io_priority_choice_of);
       }},
      {AccessProfile::PropertyWrite, allow_other_session,
       [&](OpenedProcessTarget& p) {
         return mapped<std::uint32_t>(get_gpu_priority(control, *p.handle),
                                      &gpu_priority_choice_of);
       }},
      {AccessProfile::PropertyWrite, allow_other_session,
       [&](OpenedProcessTarget& p) {
         return mapped<std::uint32_t>(get_memory_priority(control, *p.handle),
                                      &memory_priority_choice_of);
       }},
      // The boost shows for a process of another session too; the other values stay unknown.
      {AccessProfile::PropertyWrite, true,
       [&](OpenedProcessTarget& p) {
         return boost_choice(get_process_priority_boost(control, *p.handle));
       }},
  };
  for (std::uint8_t kind = 0; kind < std::size(kinds); ++kind) {
    for (const ProcessTarget& target : targets) {
      auto opened =
          open_process_for_control(context, target, kinds[kind].any_session, kinds[kind].profile);
      if (!opened) continue;
      const std::optional<std::uint8_t> value = kinds[kind].read(*opened);
      opened->handle.reset();
      if (!value) continue;
      details.current_values.push_back(ui::PriorityChoice{kind, *value});
      break;
    }
  }

  std::span<const ProcessTarget> remaining(targets);
  std::uint8_t state = next_group_efficiency_mode(context, remaining, allow_other_session);
  if (state != kMarkUnknown) {
    for (std::uint8_t next = state; next != kMarkUnknown;
         next = next_group_efficiency_mode(context, remaining, allow_other_session)) {
      if (next == kMarkNo) state = kMarkNo;
    }
  }
  details.efficiency_state = state;
  return details;
}

toolkit::Task spawn_process_details_query(const ProcessListServices& services,
                                          ProcessSelection selection, bool allow_other_session) {
  auto deliver = [](Result<ProcessDetails, std::string> loaded) {
    return ProcessListMessage{ProcessListMessage::DetailsLoaded{
        std::make_shared<const Result<ProcessDetails, std::string>>(std::move(loaded))}};
  };
  if (services.process_control == nullptr || services.thread_control == nullptr) {
    // Nothing to read through: the selection's values stay unknown.
    return toolkit::Task::done(
        deliver(ProcessDetails{std::move(selection), {}, kMarkUnknown}));
  }
  platform::Processes& processes = services.snapshot.processes;
  platform::ProcessControl& control = *services.process_control;
  platform::ThreadControl& threads = *services.thread_control;
  platform::PathResolver& paths = services.paths;
  const std::uint32_t own = services.own_process_id;
  return spawn_mapped_query(
      services.threads,
      [&processes, &control, &threads, &paths, own, selection = std::move(selection),
       allow_other_session]() mutable {
        ControlContext context{processes, control, paths, recovery_client(), own};
        return Result<ProcessDetails, std::string>(
            load_process_details(std::move(selection), allow_other_session, context, threads));
      },
      [deliver](Result<ProcessDetails, std::string> loaded) { return deliver(std::move(loaded)); });
}

}  // namespace quellmark
