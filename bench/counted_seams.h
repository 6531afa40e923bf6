/*
 * Four decorators that each implement a platform interface by forwarding to another object of the
 * same interface, so the code being measured takes a wrapper where it would take the interface and
 * needs no change. They write into a SeamCounts passed in by reference: one object given to
 * several wrappers collects joint totals, separate objects keep them apart. The counts and the
 * inner objects have to exist first, then the wrappers are built on them, the code runs, and the
 * counts are read.
 */
#pragma once

// The simulated machine seen through counting seams: every call the product makes to the process
// and process-attribute interfaces is counted (opens apart), and whatever the fakes allocate
// while they answer is left out of the allocation count.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/path_resolver.h"
#include "platform/process_control.h"
#include "platform/processes.h"
#include "platform/windows_query.h"

namespace quellmark::bench {

// The wrappers only add to these totals and never reset them. To measure one stretch, clear the
// object first or subtract an earlier reading: 120 before and 150 after means 30 calls. The fields
// are plain longs, so wrappers that share one object must not be called from two threads at once.
struct SeamCounts {
  // Of the path calls, final_path is included and path_kind is not.
  long calls = 0;  // process, process-attribute and path calls
  long opens = 0;  // of those, OpenProcess
  long window_calls = 0;
};

// A virtual function added to platform::Processes needs an override here too. If it is pure, this
// class can no longer be created; if it has a default body, calls would end in that body and not
// reach inner_.
class CountedProcesses final : public platform::Processes {
 public:
  CountedProcesses(platform::Processes& inner, SeamCounts& counts)
      : inner_(inner), counts_(counts) {}

  platform::ToolhelpWalk walk_processes() override;
  platform::OsResult<std::uint32_t> session_id(std::uint32_t pid) override;
  platform::OsResult<std::unique_ptr<platform::ProcessHandle>> open_process(
      std::uint32_t pid, std::uint32_t access) override;
  platform::OsResult<platform::ProcessTimes> times(platform::ProcessHandle& process) override;
  platform::OsResult<bool> is_critical(platform::ProcessHandle& process) override;
  platform::OsResult<std::uint32_t> protection_level(platform::ProcessHandle& process) override;
  platform::OsResult<std::uint32_t> granted_access(platform::ProcessHandle& process) override;
  platform::OsResult<platform::NativePath> image_path(platform::ProcessHandle& process) override;
  std::optional<platform::TokenUser> token_user(platform::ProcessHandle& process) override;
  std::optional<std::string> account_name(const platform::TokenUser& user) override;
  platform::WellKnownAccount well_known_account(const platform::TokenUser& user) override;
  platform::OsResult<std::uint64_t> working_set(platform::ProcessHandle& process) override;
  platform::OsResult<platform::PowerThrottling> power_throttling(
      platform::ProcessHandle& process) override;
  platform::OsResult<std::uint32_t> priority_class(platform::ProcessHandle& process) override;
  platform::OsResult<platform::IoTransferCounts> io_transfer_counts(
      platform::ProcessHandle& process) override;

 private:
  // Borrowed, not owned: the wrapped object must outlive the wrapper. A reference member also
  // means a wrapper cannot be assigned to.
  platform::Processes& inner_;
  // A reference rather than a copy, so the owner sees the totals as they grow; it must outlive the
  // wrapper as well.
  SeamCounts& counts_;
};

// Getters and setters alike go to calls, so the totals cannot separate reads from writes. A
// benchmark that needs the number of writes has to take it from elsewhere.
class CountedProcessControl final : public platform::ProcessControl {
 public:
  CountedProcessControl(platform::ProcessControl& inner, SeamCounts& counts)
      : inner_(inner), counts_(counts) {}

  platform::OsResult<std::uint32_t> priority_class(platform::ProcessHandle& process) override;
  platform::OsResult<void> set_priority_class(platform::ProcessHandle& process,
                                              std::uint32_t value) override;
  platform::OsResult<bool> priority_boost_disabled(platform::ProcessHandle& process) override;
  platform::OsResult<void> set_priority_boost_disabled(platform::ProcessHandle& process,
                                                       bool disabled) override;
  platform::OsResult<std::uint32_t> memory_priority(platform::ProcessHandle& process) override;
  platform::OsResult<void> set_memory_priority(platform::ProcessHandle& process,
                                               std::uint32_t value) override;
  platform::OsResult<platform::PowerThrottlingValue> power_throttling_state(
      platform::ProcessHandle& process) override;
  platform::OsResult<void> set_power_throttling_state(
      platform::ProcessHandle& process, const platform::PowerThrottlingValue& value) override;
  platform::NtValue io_priority(platform::ProcessHandle& process) override;
  std::uint32_t set_io_priority(platform::ProcessHandle& process, std::uint32_t value) override;
  platform::NtValue gpu_priority(platform::ProcessHandle& process) override;
  std::uint32_t set_gpu_priority(platform::ProcessHandle& process, std::int32_t value) override;
  std::uint32_t adjust_base_priority_privilege() override;
  platform::OsResult<platform::AffinityMasks> affinity_masks(
      platform::ProcessHandle& process) override;
  platform::OsResult<void> set_affinity_mask(platform::ProcessHandle& process,
                                             std::uint64_t mask) override;
  platform::OsResult<std::vector<std::uint32_t>> default_cpu_sets(
      platform::ProcessHandle& process) override;
  platform::OsResult<void> set_default_cpu_sets(platform::ProcessHandle& process,
                                                const std::vector<std::uint32_t>& ids) override;

 private:
  platform::ProcessControl& inner_;
  SeamCounts& counts_;
};

class CountedPaths final : public platform::PathResolver {
 public:
  CountedPaths(platform::PathResolver& inner, SeamCounts& counts)
      : inner_(inner), counts_(counts) {}
  platform::OsResult<std::string> final_path(std::string_view path) override;
  // Forwards with neither a count nor a pause: the call shows in no field of SeamCounts, and what
  // inner_ allocates to answer is not left out by this wrapper.
  platform::PathKind path_kind(std::string_view path) override { return inner_.path_kind(path); }

 private:
  platform::PathResolver& inner_;
  SeamCounts& counts_;
};

// Touches only window_calls, so it can share a SeamCounts with the other wrappers without changing
// their figures.
class CountedWindows final : public platform::WindowQueries {
 public:
  CountedWindows(platform::WindowQueries& inner, SeamCounts& counts)
      : inner_(inner), counts_(counts) {}

  std::optional<platform::WindowId> foreground_window() override;
  std::uint32_t window_process_id(platform::WindowId window) override;
  // visit runs inside this call and may call back into the same wrapper; those calls are counted
  // on top of this one.
  bool enum_top_level_windows(const std::function<void(platform::WindowId)>& visit) override;
  bool is_visible(platform::WindowId window) override;
  bool is_iconic(platform::WindowId window) override;
  platform::OsResult<bool> is_cloaked(platform::WindowId window) override;
  std::optional<platform::WindowId> owner(platform::WindowId window) override;
  std::optional<platform::ScreenPoint> cursor_position() override;
  std::optional<platform::WindowId> window_from_point(platform::ScreenPoint point) override;
  std::optional<platform::WindowId> root_window(platform::WindowId window) override;
  std::optional<std::string> class_name(platform::WindowId window) override;

 private:
  platform::WindowQueries& inner_;
  SeamCounts& counts_;
};

}  // namespace quellmark::bench
