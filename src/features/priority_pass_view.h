#pragma once

// What every priority defaults pass reads of the cycle before it walks the processes, with the
// pauses the shared gates give: the program's own session, the process list, the visible-window
// target and the foreground app's path.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/process_target.h"
#include "core/result.h"
#include "features/candidate_filters.h"
#include "features/observations.h"

namespace quellmark {

struct PriorityPassView {
  std::uint32_t own_session = 0;
  std::shared_ptr<const std::vector<ProcessSnapshotEntry>> rows;
  VisibleWindowTarget target;
  std::optional<std::string> foreground_path;
};

// A gate that paused the pass: the reason for the restore entries and the status text.
struct PriorityPassPause {
  std::string reason;
  std::string status_text;
};

struct PriorityPassViewRequest {
  bool details = false;  // the rows with image paths and users filled in
  bool visible_window_detection = false;
  // Known only when foreground detection is on.
  std::optional<std::uint32_t> foreground_pid;
};

Result<PriorityPassView, PriorityPassPause> observe_priority_pass_view(
    ControlContext& context, RuntimeObservations& observations,
    const PriorityPassViewRequest& request);

}  // namespace quellmark
