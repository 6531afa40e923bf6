/*
 * Puts commands for chosen processes on the runtime's queue: each action goes through
 * queue_targets, which makes the reply channel, and then queue, which hands back the receiving end
 * once the command is accepted.
 */
#include "runtime/process_command_queue.h"

#include <utility>

namespace quellmark {

ProcessCommandQueue::QueuedReply ProcessCommandQueue::queue(RuntimeCommand command,
                                                            RuntimeReplyReceiver receiver) {
  // A refusal returns before the receiver is handed out, so a caller holds one only for a command
  // that was accepted.
  if (auto queued = enqueue_runtime_command(std::move(command)); !queued)
    return err(std::move(queued.error()));
  return receiver;
}

ProcessCommandQueue::QueuedReply ProcessCommandQueue::queue_targets(
    RuntimeCommandKind kind, std::vector<ProcessActionTarget> targets, std::uint8_t level) {
  auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
  // The sender travels inside the command while the receiver stays on the caller's side, so a
  // command dropped unanswered closes the channel and ends the wait.
  return queue(RuntimeCommand::for_targets(kind, level, std::move(targets), std::move(sender)),
               std::move(receiver));
}

#define QUELLMARK_QUEUE_ACTION(name, kind)                                              \
  ProcessCommandQueue::QueuedReply ProcessCommandQueue::name(                           \
      std::vector<ProcessActionTarget> targets, std::uint8_t level) {                   \
    return queue_targets(RuntimeCommandKind::kind, std::move(targets), level);          \
  }
QUELLMARK_QUEUE_ACTION(queue_process_priority_action, SetProcessPriority)
QUELLMARK_QUEUE_ACTION(queue_efficiency_mode_action, SetEfficiencyMode)
QUELLMARK_QUEUE_ACTION(queue_priority_boost_action, SetPriorityBoost)
QUELLMARK_QUEUE_ACTION(queue_thread_priority_action, SetThreadPriority)
QUELLMARK_QUEUE_ACTION(queue_io_priority_action, SetIoPriority)
QUELLMARK_QUEUE_ACTION(queue_gpu_priority_action, SetGpuPriority)
QUELLMARK_QUEUE_ACTION(queue_memory_priority_action, SetMemoryPriority)
QUELLMARK_QUEUE_ACTION(queue_suspend_resume_action, SuspendOrResume)
#undef QUELLMARK_QUEUE_ACTION

}  // namespace quellmark
