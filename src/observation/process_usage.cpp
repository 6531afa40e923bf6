/*
 * Samples live usage figures and builds the record that names one process to be stopped. The
 * sampler consumes the caller's span from the front, so repeated calls with the same span walk the
 * whole list, one sample at a time, until nullopt. The stop target comes from the row alone,
 * without opening the process, so the row must already carry the path and creation time that
 * fill_process_details reads.
 */
#include "observation/process_usage.h"

#include <limits>

#include "core/text.h"
#include "observation/process_path.h"

namespace quellmark {

namespace {

bool execution_speed_throttled(const platform::PowerThrottling& state) {
  // The state bit counts only together with its control bit; a state bit on its own gives false.
  return (state.control_mask & platform::kPowerThrottlingExecutionSpeed) != 0 &&
         (state.state_mask & platform::kPowerThrottlingExecutionSpeed) != 0;
}

// Whether the UTF-16 units after the last separator hold no unpaired surrogate.
bool last_component_valid_unicode(const platform::NativePath& path) {
  // A path valid as a whole needs no scan, and one without units offers nothing to scan, so the
  // flag stands as the answer.
  if (path.valid_unicode || path.units.empty()) return path.valid_unicode;
  std::size_t start = 0;
  for (std::size_t i = path.units.size(); i > 0; --i) {
    if (path.units[i - 1] == u'\\' || path.units[i - 1] == u'/') {
      start = i;
      break;
    }
  }
  for (std::size_t i = start; i < path.units.size(); ++i) {
    const char16_t unit = path.units[i];
    // A high surrogate followed by a low one is a pair, and both units are skipped: D83D DE00
    // passes, while D83D alone or a leading DE00 returns false.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < path.units.size() &&
        path.units[i + 1] >= 0xDC00 && path.units[i + 1] <= 0xDFFF) {
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<ProcessUsageSample> sample_process_usage(
    platform::Processes& processes, const Clock& clock,
    std::span<const ProcessSnapshotEntry>& rows) {
  while (!rows.empty()) {
    const ProcessSnapshotEntry& row = rows.front();
    // The row leaves the span before anything can fail, so a skipped row is not tried again by the
    // next call. The reference stays valid because it points at the underlying storage.
    rows = rows.subspan(1);
    auto opened =
        processes.open_process(row.pid, platform::process_access::kQueryLimitedInformation);
    if (!opened) continue;
    platform::ProcessHandle& process = **opened;
    auto times = processes.times(process);
    if (!times) continue;

    ProcessUsageSample sample;
    sample.pid = row.pid;
    auto working_set = processes.working_set(process);
    sample.memory_valid = working_set.has_value();
    sample.working_set_bytes = working_set ? *working_set : 0;
    auto throttling = processes.power_throttling(process);
    auto priority = processes.priority_class(process);
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Compared before adding, since the unsigned sum would wrap: with kernel at max - 5 and user
    // at 10, kernel exceeds max - 10 and the result is max.
    sample.cpu_time = times->kernel > max - times->user ? max : times->kernel + times->user;
    sample.sampled_at = clock.now();
    sample.creation_time = times->creation;
    // Yes needs both throttled execution speed and the idle priority class. An unread priority
    // matters only once throttling is on; an unthrottled process gives No regardless.
    if (!throttling) {
      sample.efficiency_mode = kMarkUnknown;
    } else if (!execution_speed_throttled(*throttling)) {
      sample.efficiency_mode = kMarkNo;
    } else if (!priority) {
      sample.efficiency_mode = kMarkUnknown;
    } else {
      sample.efficiency_mode = *priority == platform::kIdlePriorityClass ? kMarkYes : kMarkNo;
    }
    return sample;
  }
  return std::nullopt;
}

Result<ProcessStopTarget> process_stop_target(const ProcessSnapshotEntry& row) {
  constexpr const char* kUnidentified = "A process could not be identified safely.";
  if (!row.image_path || !is_absolute_windows_path(row.image_path->text)) {
    return fail(kUnidentified);
  }
  if (!row.creation_time) return fail("A process instance could not be identified safely.");
  auto file_name = last_path_component(row.image_path->text);
  // Only the file name has to be valid Unicode; an unpaired surrogate in a folder name does not
  // refuse the row.
  if (!file_name || !last_component_valid_unicode(*row.image_path) || file_name->empty()) {
    return fail(kUnidentified);
  }
  std::string name = ascii_lowercase(*file_name);
  // The tool-help name comes from the walk, the path from a later read: a process id reused in
  // between shows as two different names.
  if (!names_equal_trimmed(name, row.name)) {
    return fail("A process instance changed before it could be stopped.");
  }
  ProcessStopTarget target;
  target.name = std::move(name);
  target.executable_path = *row.image_path;
  target.session_id = row.session_id;
  target.creation_time = *row.creation_time;
  target.pid = row.pid;
  target.service_account = row.service_account;
  return target;
}

}  // namespace quellmark
