#pragma once

// The runtime's command queue as the process pages see it, recording every command it accepts so
// a test can read what was asked and answer it; or refusing as a stopped or full runtime does.

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/process_command_queue.h"

namespace quellmark::testing {

class RecordingProcessCommands final : public ProcessCommandQueue {
 public:
  Result<void, RuntimeRequestError> enqueue_runtime_command(RuntimeCommand command) override {
    std::lock_guard lock(mutex_);
    if (refusal_) return err(*refusal_);
    commands_.push_back(std::move(command));
    return {};
  }

  // Every later command is refused with the error, until cleared with none.
  void refuse(std::optional<RuntimeRequestError> error) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(error);
  }

  std::size_t count() {
    std::lock_guard lock(mutex_);
    return commands_.size();
  }
  // Takes the commands accepted so far; answering one wakes whoever waits for its reply.
  std::vector<RuntimeCommand> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(commands_, {});
  }

 private:
  std::mutex mutex_;
  std::optional<RuntimeRequestError> refusal_;
  std::vector<RuntimeCommand> commands_;
};

}  // namespace quellmark::testing
