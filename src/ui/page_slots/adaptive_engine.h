#pragma once

// The Adaptive Engine page's state and message as the shell routes them.

#include <cstdint>
#include <optional>
#include <string>

namespace quellmark {

struct AdaptiveEngineMessage {
  enum class Kind : std::uint8_t { RelaunchAsAdmin = 5, ExecutableChosen = 20, PickExecutable = 21 };
  Kind kind = Kind::PickExecutable;
  std::string executable_path;
};

struct AdaptiveEnginePage {
  bool preset_editor_open = false;
  bool edit_pending = false;
  // The side panel shows the presets (else the status).
  bool side_panel_presets = false;
  // The translated message of the first numeric field that does not read.
  std::optional<std::string> invalid_field_message;
};

std::optional<std::string> first_invalid_field_message(const AdaptiveEnginePage& page);

}  // namespace quellmark
