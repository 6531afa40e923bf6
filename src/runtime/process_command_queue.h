#pragma once

// What the process pages reach of the automation runtime: the queue of commands that act on
// chosen processes, and the eight Process List actions built on it. Each action makes its own
// reply channel and hands back the receiving end, or why nothing was queued.

#include <cstdint>
#include <vector>

#include "core/result.h"
#include "runtime/runtime_command.h"

namespace quellmark {

class ProcessCommandQueue {
 public:
  using QueuedReply = Result<RuntimeReplyReceiver, RuntimeRequestError>;

  virtual ~ProcessCommandQueue() = default;

  // Refused with Stopped once the runtime stopped and with QueueFull while 32 commands wait; a
  // refused command is dropped with its reply sender.
  virtual Result<void, RuntimeRequestError> enqueue_runtime_command(RuntimeCommand command) = 0;

  QueuedReply queue_process_priority_action(std::vector<ProcessActionTarget> targets,
                                            std::uint8_t level);
  QueuedReply queue_efficiency_mode_action(std::vector<ProcessActionTarget> targets,
                                           std::uint8_t level);
  QueuedReply queue_priority_boost_action(std::vector<ProcessActionTarget> targets,
                                          std::uint8_t level);
  QueuedReply queue_thread_priority_action(std::vector<ProcessActionTarget> targets,
                                           std::uint8_t level);
  QueuedReply queue_io_priority_action(std::vector<ProcessActionTarget> targets,
                                       std::uint8_t level);
  QueuedReply queue_gpu_priority_action(std::vector<ProcessActionTarget> targets,
                                        std::uint8_t level);
  QueuedReply queue_memory_priority_action(std::vector<ProcessActionTarget> targets,
                                           std::uint8_t level);
  QueuedReply queue_suspend_resume_action(std::vector<ProcessActionTarget> targets,
                                          std::uint8_t level);

 protected:
  // Queues the command and hands back `receiver`, its reply's end.
  QueuedReply queue(RuntimeCommand command, RuntimeReplyReceiver receiver);

 private:
  QueuedReply queue_targets(RuntimeCommandKind kind, std::vector<ProcessActionTarget> targets,
                            std::uint8_t level);
};

}  // namespace quellmark
