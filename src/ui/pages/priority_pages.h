#pragma once

// The six priority pages' shared section, as the shell routes its messages.

#include <cstdint>
#include <string>

namespace quellmark {

struct PriorityPageMessage {
  enum class Kind : std::uint8_t { ExecutableChosen = 4, PickExecutable = 5 };
  Kind kind = Kind::PickExecutable;
  std::string executable_path;
};

struct PriorityPages {};

}  // namespace quellmark
