#pragma once

// The apps that run now, one entry per executable, for the pickers that add per-app rules.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/processes.h"

namespace quellmark {

// An executable's icon as 64 by 64 pixels; shared by reference between models and pickers.
struct AppIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;  // premultiplied BGRA, row by row
};

using SharedAppIcon = std::shared_ptr<const AppIcon>;

// Draws an executable's icon; null when Windows gives none.
using IconExtractor = std::function<SharedAppIcon(const platform::NativePath& executable_path)>;

struct RunningApp {
  std::string name;                      // of the first process seen for this executable
  platform::NativePath executable_path;  // that process's path, letter case as reported
  // Some process of it runs in a known non-zero session under an account known not to be a
  // service account.
  bool interactive = false;
  SharedAppIcon icon;
  // The process gate's text when it would refuse every process of this executable: such an app
  // is never offered and carries no icon; the pickers only count it, to say why they are empty.
  std::string refusal = {};

  bool refused() const { return !refusal.empty(); }
};

// Snapshots the running processes and groups them by normalized path: first the executables the
// program could act on, in byte order, then those the gate refuses, in byte order, marked with
// the gate's text. Icons of `previous` are reused for the same exact path, so a refresh extracts
// icons only for newly seen executables. Fails only when the snapshot fails.
Result<std::vector<RunningApp>> build_running_apps(platform::Processes& processes,
                                                   std::vector<RunningApp> previous,
                                                   const IconExtractor& extract_icon);

}  // namespace quellmark
