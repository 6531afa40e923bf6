#pragma once

// Image paths and short descriptions recovered from process ids and snapshot rows.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "observation/process_snapshot.h"
#include "platform/processes.h"

namespace quellmark {

struct ProcessDescription {
  std::string name;  // ASCII lower-cased file name of the image path
  platform::NativePath image_path;
  std::uint32_t pid = 0;
};

using ProcessIdSet = std::set<std::uint32_t>;

struct VisibleWindowApps {
  // One path per visible-window process, in row order; duplicates kept.
  std::vector<platform::NativePath> paths;
  std::shared_ptr<const ProcessIdSet> process_ids;
};

// The row's path when it has one, else read from the process.
std::optional<platform::NativePath> process_image_path(platform::Processes& processes,
                                                       const ProcessSnapshotEntry& row);

// The image path of the row with this pid, when the row is there and its path reads.
std::optional<std::string> row_image_path_of(platform::Processes& processes,
                                             const std::vector<ProcessSnapshotEntry>& rows,
                                             std::uint32_t pid);

std::optional<ProcessDescription> describe_process_by_pid(platform::Processes& processes,
                                                          std::uint32_t pid);

VisibleWindowApps collect_visible_window_app_paths(platform::Processes& processes,
                                                   const std::vector<ProcessSnapshotEntry>& rows,
                                                   std::shared_ptr<const ProcessIdSet> visible_ids);

}  // namespace quellmark
