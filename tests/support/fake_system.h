#pragma once

// A simulated machine behind the observation seam: a process table, windows, processor counters
// and topology records, and scripted failures. Tests set the fields directly.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_resolver.h"
#include "platform/process_control.h"
#include "platform/processes.h"
#include "platform/system_info.h"
#include "platform/windows_query.h"
#include "support/win32_codes.h"

namespace quellmark::testing {

// A NativePath from UTF-8 text; `units` holds the text's UTF-16 form for ASCII-only texts and
// stays empty otherwise (nothing here needs the exact units).
platform::NativePath native_path(std::string text, bool valid_unicode = true);

// What a FakeProcessControl reads and writes of a process instance.
struct FakeAttributes {
  std::uint32_t priority_class = 0x20;
  bool boost_disabled = false;
  std::uint32_t memory_priority = 5;
  std::uint32_t io_priority = 2;
  std::int32_t gpu_priority = 2;
  platform::PowerThrottlingValue power_throttling{1, 0, 0};
  std::optional<std::uint64_t> affinity;        // absent: every processor of the system mask
  std::vector<std::uint32_t> default_cpu_sets;  // in the order Windows reports them
};

struct FakeProcess {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::string exe_file;  // the tool-help name
  std::optional<platform::NativePath> image_path;
  std::uint32_t image_error = win32::kAccessDenied;  // when image_path is absent
  std::optional<std::uint32_t> session = 1;
  std::uint64_t creation_time = 0;
  std::optional<std::uint32_t> times_error;
  std::uint64_t kernel_time = 0;
  std::uint64_t user_time = 0;
  std::optional<std::string> user = "alice";  // absent: the token cannot be read
  bool account_name_readable = true;
  platform::WellKnownAccount account = platform::WellKnownAccount::None;
  std::optional<bool> critical = false;  // absent: the query fails
  std::optional<std::uint32_t> protection_level = platform::kProtectionLevelNone;
  // Rights an open may ask for; asking for anything else is refused with access denied.
  std::uint32_t allowed_access = 0xFFFFFFFF;
  // Rights removed from what the handle reports as granted (a handle that opened but lacks them).
  std::uint32_t granted_stripped = 0;
  bool granted_query_fails = false;
  std::optional<std::uint64_t> working_set = 4096;
  std::uint32_t working_set_error = win32::kAccessDenied;  // when absent
  std::optional<platform::PowerThrottling> throttling = platform::PowerThrottling{};
  std::optional<std::uint32_t> priority_class = 0x20;
  std::optional<platform::IoTransferCounts> io_counts = platform::IoTransferCounts{};  // absent: fails
  // Ended or being torn down, as its handles tell: exit() sets it; a test sets it alone for a
  // process that is ending while still listed.
  bool ended = false;

  // The attributes of this instance, kept with it so that a call through a handle reaches them
  // as Windows does, in the process object it opened (kept by the first FakeProcessControl that
  // asks; others keep theirs apart).
  struct ControlSlot {
    std::uint64_t owner = 0;  // which control, by its serial: an address can be reused
    std::uint64_t creation_time = 0;
    FakeAttributes attributes;
  };
  ControlSlot control_slot;
};

struct OpenCall {
  std::uint32_t pid;
  std::uint32_t access;
};

class FakeProcesses final : public platform::Processes {
 public:
  using OsResultU32 = platform::OsResult<std::uint32_t>;

  // Adds a process at the end of the tool-help order and returns it for further changes.
  FakeProcess& add(std::uint32_t pid, std::string exe_file, std::string image_path = {});
  FakeProcess* find(std::uint32_t pid);
  // The instance a handle of this fake was opened for.
  static FakeProcess& process_of(platform::ProcessHandle& handle);
  // The process leaves the table; open handles keep the old instance, which has ended.
  void exit(std::uint32_t pid);

  platform::ToolhelpWalk walk_processes() override;
  OsResultU32 session_id(std::uint32_t pid) override;
  platform::OsResult<std::unique_ptr<platform::ProcessHandle>> open_process(
      std::uint32_t pid, std::uint32_t access) override;
  platform::OsResult<platform::ProcessTimes> times(platform::ProcessHandle& process) override;
  platform::OsResult<bool> is_critical(platform::ProcessHandle& process) override;
  OsResultU32 protection_level(platform::ProcessHandle& process) override;
  OsResultU32 granted_access(platform::ProcessHandle& process) override;
  // The path whole, as the system's growing buffer gives it.
  platform::OsResult<platform::NativePath> image_path(platform::ProcessHandle& process) override;
  std::optional<platform::TokenUser> token_user(platform::ProcessHandle& process) override;
  std::optional<std::string> account_name(const platform::TokenUser& user) override;
  platform::WellKnownAccount well_known_account(const platform::TokenUser& user) override;
  platform::OsResult<std::uint64_t> working_set(platform::ProcessHandle& process) override;
  platform::OsResult<platform::PowerThrottling> power_throttling(
      platform::ProcessHandle& process) override;
  OsResultU32 priority_class(platform::ProcessHandle& process) override;
  platform::OsResult<platform::IoTransferCounts> io_transfer_counts(
      platform::ProcessHandle& process) override;

  // The walk order. Change it through add() and exit(): opens go by an index of the newest
  // process of each id.
  std::vector<std::shared_ptr<FakeProcess>> table;
  bool snapshot_fails = false;
  // The code the walk stops early with; none walks to the end.
  std::optional<std::uint32_t> walk_end_error;
  // Called before every query with its name and the process id, so a test can make a process
  // exit or reuse its id between two calls.
  std::function<void(const std::string& call, std::uint32_t pid)> before_call;

  // Off for benchmarks, where the records would grow without bound.
  bool record_calls = true;
  std::vector<OpenCall> opens;
  std::map<std::string, int> calls;
  int live_handles = 0;

 private:
  void note(std::string_view call, std::uint32_t pid);
  const std::shared_ptr<FakeProcess>* lookup(std::uint32_t pid);

  // The records are written by whichever thread calls: the interface's queries run on threads
  // of their own. Held by pointer so that a test can still move a whole table into place.
  std::unique_ptr<std::mutex> record_mutex_ = std::make_unique<std::mutex>();

  // Keeps lookups constant-time for the benchmarks.
  std::unordered_map<std::uint32_t, std::shared_ptr<FakeProcess>> index_;
};

struct FakeWindow {
  platform::WindowId id = 0;
  std::uint32_t pid = 0;
  bool visible = true;
  bool iconic = false;
  std::optional<bool> cloaked = false;  // absent: the attribute cannot be read
  std::optional<platform::WindowId> owner;
  std::optional<platform::WindowId> root;  // absent: the window is its own root
  std::string class_name = "AppWindow";
};

class FakeWindowQueries final : public platform::WindowQueries {
 public:
  FakeWindow& add(platform::WindowId id, std::uint32_t pid);

  std::optional<platform::WindowId> foreground_window() override { return foreground; }
  std::uint32_t window_process_id(platform::WindowId window) override;
  bool enum_top_level_windows(const std::function<void(platform::WindowId)>& visit) override;
  bool is_visible(platform::WindowId window) override;
  bool is_iconic(platform::WindowId window) override;
  platform::OsResult<bool> is_cloaked(platform::WindowId window) override;
  std::optional<platform::WindowId> owner(platform::WindowId window) override;
  std::optional<platform::ScreenPoint> cursor_position() override { return cursor; }
  std::optional<platform::WindowId> window_from_point(platform::ScreenPoint point) override;
  std::optional<platform::WindowId> root_window(platform::WindowId window) override;
  std::optional<std::string> class_name(platform::WindowId window) override;

  // Top-level windows in z order; child windows (reached only through window_from_point) too.
  std::vector<FakeWindow> windows;
  std::set<platform::WindowId> child_windows;
  std::optional<platform::WindowId> foreground;
  std::optional<platform::ScreenPoint> cursor;
  std::optional<platform::WindowId> window_under_cursor;
  bool enumeration_fails = false;

 private:
  const FakeWindow* find(platform::WindowId window) const;
};

class FakeSystemInfo final : public platform::SystemInfo {
 public:
  std::uint32_t logical_processor_count() override { return processor_count; }
  std::uint32_t active_processor_group_count() override { return group_count; }
  platform::OsResult<platform::SystemTimes> system_times() override;
  platform::OsResult<std::vector<platform::ProcessorPowerInfo>> processor_power(
      std::uint32_t count) override;
  platform::OsResult<std::vector<platform::ProcessorPerformance>> processor_performance(
      std::uint32_t count) override;
  std::vector<std::uint8_t> processor_core_records() override { return core_records; }
  platform::OsResult<std::vector<std::uint8_t>> system_cpu_set_information() override;

  std::uint32_t processor_count = 4;
  std::uint32_t group_count = 1;
  // Each call takes the next value; an empty queue is a failed call.
  std::deque<platform::OsResult<platform::SystemTimes>> times_sequence;
  std::deque<platform::OsResult<std::vector<platform::ProcessorPerformance>>> performance_sequence;
  platform::OsResult<std::vector<platform::ProcessorPowerInfo>> power =
      platform::os_error(platform::OsErrorKind::Failed, 1, "no power information");
  std::vector<std::uint8_t> core_records;
  int power_calls = 0;
  std::vector<std::uint32_t> performance_counts;  // processor counts asked of the query
  // GetSystemCpuSetInformation: the records, or the error when set; only the first
  // `cpu_set_returned_length` bytes when that is set (the length the call reported).
  std::vector<std::uint8_t> cpu_set_records;
  std::optional<std::uint32_t> cpu_set_error;
  std::optional<std::uint32_t> cpu_set_returned_length;
  int cpu_set_calls = 0;
};

class FakePerformanceCounters final : public platform::PerformanceCounters {
 public:
  platform::OsResult<std::unique_ptr<platform::CounterQuery>> open_query() override;

  void set_reading(const std::string& path, platform::CounterReading reading) {
    readings.insert_or_assign(path, platform::OsResult<platform::CounterReading>(reading));
  }

  bool open_fails = false;
  std::set<std::string> failing_counters;  // paths whose add fails
  std::map<std::string, platform::OsResult<platform::CounterReading>> readings;
  bool collect_fails = false;
  // Wildcard counters' instances by path, read by formatted_double_array; a missing path fails.
  std::map<std::string, platform::OsResult<std::vector<platform::CounterArrayItem>>> arrays;
  std::uint32_t collect_code = 0;  // when not 0, collections fail with it
  int array_reads = 0;
  int opens = 0;
  int collects = 0;
  int live_queries = 0;
};

class FakePathResolver final : public platform::PathResolver {
 public:
  platform::OsResult<std::string> final_path(std::string_view path) override;
  platform::PathKind path_kind(std::string_view path) override {
    const auto found = kinds.find(std::string(path));
    return found == kinds.end() ? platform::PathKind::Unreadable : found->second;
  }

  std::map<std::string, std::string> existing;  // path as given -> final path
  std::vector<std::string> resolved;            // every path asked about
  std::map<std::string, platform::PathKind> kinds;  // what path_kind answers
};

// Builds GetLogicalProcessorInformationEx(RelationProcessorCore) buffers byte by byte.
class CoreRecordsBuilder {
 public:
  struct GroupMask {
    std::uint64_t mask;
    std::uint16_t group;
  };
  CoreRecordsBuilder& core(std::uint8_t efficiency_class, std::vector<GroupMask> masks);
  CoreRecordsBuilder& other_record(std::uint32_t relationship, std::uint32_t size);
  std::vector<std::uint8_t> bytes;
};

// Builds GetSystemCpuSetInformation buffers byte by byte.
class CpuSetRecordsBuilder {
 public:
  // A 32-byte CpuSetInformation record.
  CpuSetRecordsBuilder& cpu_set(std::uint32_t id, std::uint16_t group,
                                std::uint8_t logical_processor_index);
  // A record of another type (or a short one of type 0).
  CpuSetRecordsBuilder& record(std::uint32_t type, std::uint32_t size);
  CpuSetRecordsBuilder& trailing(std::size_t count);
  std::vector<std::uint8_t> bytes;
};

struct FakeSystem {
  FakeProcesses processes;
  FakeWindowQueries windows;
  FakeSystemInfo system;
  FakePerformanceCounters counters;
  FakePathResolver paths;
};

}  // namespace quellmark::testing
