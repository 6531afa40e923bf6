#pragma once

// The interface that starts the program's threads, for every room: the platform implements it,
// the toolkit's tasks and the runtime take one.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

// Starts threads nobody joins. Tests hand the program one that refuses.
class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  // Runs `body` on a new thread named `name` whose stack reserves `stack_reservation` bytes (0:
  // the system's default), detached at once. When the thread cannot be created, `body` is dropped
  // unrun and the answer is the failure text (thread_start_failure_text).
  virtual std::optional<std::string> start_detached(std::string_view name,
                                                    std::size_t stack_reservation,
                                                    std::function<void()> body) = 0;
};

}  // namespace quellmark
