#pragma once

// The process list page's state and message as the shell routes them and its jobs answer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "runtime/runtime_command.h"
#include "ui/tasks/process_jobs.h"

namespace quellmark {

// The details of one process, as the page asks for them and its details job answers.
struct ProcessDetailsResult {
  std::uint32_t pid = 0;
  std::optional<std::string> failure;
};

struct ProcessListMessage {
  enum class Kind : std::uint8_t {
    SetPopulationPaused = 0,
    Refresh = 1,
    SnapshotLoaded = 2,
    DetailsLoaded = 3,
    StopTargetsResolved = 4,
    ActionFinished = 5,
    ColumnResizeDrag = 6,
    ColumnResizeEnd = 7,
    DeleteKeyStop = 8,
    DismissMenu = 9,
    // A message of the details panel; the shell looks only at its plan list request.
    Details = 35,
  };
  Kind kind = Kind::Refresh;
  bool paused = false;  // SetPopulationPaused
  float x = 0;          // ColumnResizeDrag, logical pixels
  // Details: the panel asks for the power plan list.
  bool load_power_plans = false;
  // ActionFinished: what was acted on, and the failure text if any.
  std::string label;
  std::optional<std::string> failure;
  // The job results; shared so that the message stays cheap to copy.
  std::shared_ptr<const Result<ProcessListSnapshot, std::string>> snapshot;
  std::shared_ptr<const Result<ProcessDetailsResult, std::string>> details;
  std::shared_ptr<const Result<std::vector<ProcessActionTarget>, std::string>> stop_targets;
};

struct ProcessListPage {
  bool population_paused = false;
  bool column_resize_active = false;
  bool row_menu_open = false;
  std::optional<std::uint32_t> selected_pid;
  bool refresh_in_flight = false;
  std::string status_text;
  std::vector<std::uint32_t> suspended_process_ids;
  std::uint64_t generation = 0;
};

// Replaces the page's list when it changed.
void set_suspended_process_ids(ProcessListPage& page, const std::vector<std::uint32_t>& ids);
// Discards the page's rows and per-process data while its population is paused.
void clear_process_list_snapshot(ProcessListPage& page, const ProcessListMessage& arriving);

}  // namespace quellmark
