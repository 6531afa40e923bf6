#pragma once

// The feature pages' states and messages as the shell routes them: App Suspension, Memory Trim,
// Timer Resolution, Background Efficiency, Win32PrioritySeparation, CPU Limiter and the two CPU
// allocation pages. Each message names its kind by the number the page gives it; the pages add
// their other kinds and their state with their views.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/runtime_status.h"
#include "settings/settings.h"

namespace quellmark {

// A manual freeze or thaw the App Suspension page asks the runner for.
struct ManualSuspensionRequest {
  std::string executable_path;
  bool freeze = true;
};

struct AppSuspensionMessage {
  enum class Kind : std::uint8_t { ExecutableChosen = 2, PickExecutable = 4 };
  Kind kind = Kind::PickExecutable;
  std::string executable_path;
};
struct AppSuspensionPage {};

struct MemoryTrimMessage {
  enum class Kind : std::uint8_t { ExecutableChosen = 2, TrimNow = 9, PickExecutable = 10 };
  Kind kind = Kind::PickExecutable;
  std::string executable_path;
};
struct MemoryTrimPage {};

struct TimerResolutionMessage {
  enum class Kind : std::uint8_t { ExecutableChosen = 1, PickExecutable = 7 };
  Kind kind = Kind::PickExecutable;
  std::string executable_path;
};
struct TimerResolutionPage {
  // The resolution as typed, until it is accepted.
  std::optional<std::string> desired_text;
};

struct BackgroundEfficiencyMessage {
  enum class Kind : std::uint8_t { ExecutableChosen = 4, PickExecutable = 5 };
  Kind kind = Kind::PickExecutable;
  std::string executable_path;
};
struct BackgroundEfficiencyPage {};

struct Win32PrioritySeparationMessage {
  std::uint8_t kind = 0;
};
struct PrioritySeparationPage {
  // Read when the page is opened: the live value and its backup.
  std::uint64_t loads = 0;
};

struct CpuLimiterMessage {
  enum class Kind : std::uint8_t { ExecutableChosen = 3, PickExecutable = 4 };
  Kind kind = Kind::PickExecutable;
  std::string executable_path;
};
struct CpuLimiterPage {
  bool rule_editor_open = false;
  bool rule_edit_pending = false;
  // The percentage fields as typed.
  std::vector<std::string> percentage_drafts;
};

struct CpuAllocationMessage {
  enum class Kind : std::uint8_t { RelaunchAsAdmin = 2, ExecutableChosen = 3, PickExecutable = 4 };
  Kind kind = Kind::PickExecutable;
  std::string executable_path;
};
struct CpuAllocationPage {
  // The preset dialog counts as open while it is shown and not being dismissed.
  bool preset_dialog_open = false;
  bool preset_dialog_dismissing = false;
  bool preset_edit_pending = false;
};

// True when a percentage draft is not a whole number from 1 to 100.
bool has_invalid_cpu_limit_draft(const CpuLimiterPage& page);
// A number of milliseconds, with an optional "ms" suffix in any letter case, in units of 100 ns
// within the bounds.
std::optional<std::uint32_t> parse_milliseconds_to_100ns(std::string_view text,
                                                         std::uint32_t lower, std::uint32_t upper);
// True when the text draft is present and not accepted within 1000 to 10000000 units.
bool has_invalid_timer_resolution_draft(const TimerResolutionPage& page);

}  // namespace quellmark
