#pragma once

// Runs one task in a headless application and gives its one output, for tests of the tasks that
// jobs and queries make.

#include <memory>
#include <optional>
#include <utility>

#include "support/toolkit/headless.h"
#include "toolkit/runtime.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit::testing {

// The output, or none when the task gave none within the harness's wait.
template <class Output>
std::optional<Output> run_task(Task task) {
  using Program = toolkit::Program<std::optional<Output>, Output>;
  auto shared = std::make_shared<Task>(std::move(task));
  auto program = std::make_unique<Program>(
      [shared] { return std::pair{std::optional<Output>(), std::move(*shared)}; },
      [](std::optional<Output>& state, Output output) {
        state = std::move(output);
        return Task::none();
      },
      [](const std::optional<Output>&) { return Element(Space::with_width(Length::fixed(1))); },
      typename Program::Subscribe());
  Program* raw = program.get();
  Headless headless(std::move(program));
  headless.process_until([raw] { return raw->state().has_value(); });
  return raw->state();
}

}  // namespace quellmark::toolkit::testing
