#pragma once

// The details job: the live priority values and Efficiency Mode of the selected processes, read
// through the control layer with the checks every change passes. It blocks, so it runs on a query
// thread; a process that cannot be read gives no value and the next one is tried.

#include <cstdint>
#include <optional>

#include "control/process_target.h"
#include "platform/thread_control.h"
#include "toolkit/task.h"
#include "ui/pages/process_list/state.h"

namespace quellmark {

// The Windows values as the priority choices name them; none for a value outside the table.
std::optional<std::uint8_t> process_priority_choice_of(std::uint32_t priority_class);
std::uint8_t thread_priority_choice_of(std::int32_t priority);
std::optional<std::uint8_t> io_priority_choice_of(std::uint32_t hint);
std::optional<std::uint8_t> gpu_priority_choice_of(std::uint32_t priority_class);
std::optional<std::uint8_t> memory_priority_choice_of(std::uint32_t priority);

ProcessDetails load_process_details(ProcessSelection selection, bool allow_other_session,
                                    ControlContext& context, platform::ThreadControl& threads);

// Starts the job on a query thread; its answer arrives as DetailsLoaded.
toolkit::Task spawn_process_details_query(const ProcessListServices& services,
                                          ProcessSelection selection, bool allow_other_session);

}  // namespace quellmark
