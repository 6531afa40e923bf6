#pragma once

// What every priority defaults pass reads of the cycle before it walks the processes, with the
// pauses the shared gates give: the program's own session, the process list, the visible-window
// target and the foreground app's path.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/process_target.h"
#include "core/result.h"
#include "features/candidate_filters.h"
#include "features/observations.h"
#include "features/priority_defaults_status.h"

namespace quellmark {

struct PriorityPassView {
  std::uint32_t own_session = 0;
  std::shared_ptr<const std::vector<ProcessSnapshotEntry>> rows;
  VisibleWindowTarget target;
  std::optional<std::string> foreground_path;
  // The runner's instance facts, for the pass's filter; null without.
  InstanceFacts* facts = nullptr;
};

// A gate that paused the pass: the reason for the restore entries and the status text.
struct PriorityPassPause {
  std::string reason;
  std::string status_text;
};

struct PriorityPassViewRequest {
  bool details = false;  // the rows with image paths and users filled in
  bool visible_window_detection = false;
  // Off: the own session is not asked for (it stays 0), so it cannot pause the pass.
  bool own_session_needed = true;
  // Known only when foreground detection is on.
  std::optional<std::uint32_t> foreground_pid;
};

// What a priority defaults pass keeps from one call to the next beside the control state: the
// status it reported last, updated in place, and the held names (in the records' order) that
// the status's name set was made of. A holding that did not change is recognised by one pass
// over the names, and nothing is sorted or built for it.
class PriorityPassMemory {
 public:
  PriorityDefaultsStatus status;

  // The held names after a call, in the order of the records they come from.
  void set_held_names(const std::vector<std::string_view>& names);

  // The revisions of the records the held names and counts were last worked out from; none
  // after the status was replaced, so they are worked out again.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> held_revision;

  // Process Priority's candidates and claim of the last call, whose strings the next call fills
  // again in place: a steady call allocates nothing for them.
  std::vector<ProcessPriorityCandidate> candidates;
  PriorityClassRequest claim;
  GateRefusals refusals;

 private:
  std::vector<std::string> held_names_;
  // The size of the name set when it was made from held_names_: a status replaced since (a
  // pause, a stop) no longer has it, and its names are made again.
  std::size_t names_made_ = 0;
  bool made_ = false;
};

Result<PriorityPassView, PriorityPassPause> observe_priority_pass_view(
    ControlContext& context, RuntimeObservations& observations,
    const PriorityPassViewRequest& request);

}  // namespace quellmark
