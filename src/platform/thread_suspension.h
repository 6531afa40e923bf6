#pragma once

// The thread primitives of suspension: opening a thread only when it is the very thread meant,
// and the suspend counts of a process's threads. The CPU Limiter suspends with them and the
// crash-recovery watchdog resumes with them, so they live here, below both.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/process_control_error.h"
#include "platform/suspension_control.h"

namespace quellmark::platform {

// A failed SuspendThread, ResumeThread, GetExitCodeThread (and the calls of the verified open): a
// refusal, a thread that is gone, or anything else naming the call.
ProcessControlError thread_call_error(std::string_view operation, std::uint32_t thread_id,
                                      const OsError& error);

// A handle for exactly that thread of that process, with query and suspend/resume rights only.
Result<std::unique_ptr<SuspendThreadHandle>, ProcessControlError> open_thread_verified(
    SuspensionControl& suspension, std::uint32_t process_id, std::uint64_t thread_creation_time,
    std::uint32_t thread_id);

// Every thread of the process with its present suspend count, in the snapshot's order.
Result<std::vector<ThreadSuspendCount>, ProcessControlError> snapshot_thread_suspend_counts(
    SuspensionControl& suspension, ProcessHandle& process);

// The watchdog's restore of one journaled thread suspension: ResumeThread once, only while the
// thread's count still shows exactly the program's suspension. True when it resumed; success
// without resuming when the thread is gone or its count says otherwise.
Result<bool> restore_thread_suspension(SuspensionControl& suspension, ProcessHandle& process,
                                       std::uint32_t process_id, std::uint32_t thread_id,
                                       std::uint64_t thread_creation_time,
                                       std::uint16_t original_suspend_count,
                                       std::uint16_t expected_suspend_count);

}  // namespace quellmark::platform
