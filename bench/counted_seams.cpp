/*
 * Puts a counter in front of four platform interfaces. A call lands in a wrapper, raises a field
 * of the SeamCounts that wrapper was given, and goes on to inner_ with its arguments as they came;
 * the answer, errors included, comes back as inner_ gave it. The process, attribute and path
 * wrappers add to calls, the window wrapper to window_calls. The counter moves before the forward,
 * so a call that fails still counts. enum_top_level_windows is the one body here that does not
 * pause the allocation count, because inner_ calls back into the caller's code there.
 */
#include "counted_seams.h"

#include "allocation_counter.h"

namespace quellmark::bench {

// Each forwarded call counts once and runs with the allocation count paused: what the fake does
// to answer is not the product's cost. The result is built before the scope ends.
#define QUELLMARK_FORWARD(counter, call) \
  ++counts_.counter;                     \
  UncountedScope uncounted;              \
  return inner_.call

// The macro expands to three statements and declares a local named uncounted, so it can stand only
// once in a body, as its last statement, and not under an unbraced if. A whole walk is one call,
// however many processes it returns.
platform::ToolhelpWalk CountedProcesses::walk_processes() {
  QUELLMARK_FORWARD(calls, walk_processes());
}
platform::OsResult<std::uint32_t> CountedProcesses::session_id(std::uint32_t pid) {
  QUELLMARK_FORWARD(calls, session_id(pid));
}
// An open adds to two fields: after 3 opens and 10 other process calls on one SeamCounts, calls is
// 13 and opens is 3. The handle is returned unwrapped, so inner_ later gets its own object back,
// and destroying the handle adds to no counter.
platform::OsResult<std::unique_ptr<platform::ProcessHandle>> CountedProcesses::open_process(
    std::uint32_t pid, std::uint32_t access) {
  // Raised before the outcome is known, so a refused open counts like a successful one.
  ++counts_.opens;
  QUELLMARK_FORWARD(calls, open_process(pid, access));
}
platform::OsResult<platform::ProcessTimes> CountedProcesses::times(platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, times(p));
}
platform::OsResult<bool> CountedProcesses::is_critical(platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, is_critical(p));
}
platform::OsResult<std::uint32_t> CountedProcesses::protection_level(platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, protection_level(p));
}
platform::OsResult<std::uint32_t> CountedProcesses::granted_access(platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, granted_access(p));
}
platform::OsResult<platform::NativePath> CountedProcesses::image_path(platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, image_path(p));
}
std::optional<platform::TokenUser> CountedProcesses::token_user(platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, token_user(p));
}
// Needs no process handle, only a TokenUser read earlier, yet it is a call of its own: token_user
// followed by account_name adds 2.
std::optional<std::string> CountedProcesses::account_name(const platform::TokenUser& user) {
  QUELLMARK_FORWARD(calls, account_name(user));
}
platform::WellKnownAccount CountedProcesses::well_known_account(const platform::TokenUser& user) {
  QUELLMARK_FORWARD(calls, well_known_account(user));
}
platform::OsResult<std::uint64_t> CountedProcesses::working_set(platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, working_set(p));
}
platform::OsResult<platform::PowerThrottling> CountedProcesses::power_throttling(
    platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, power_throttling(p));
}
// CountedProcessControl has a method of the same name that also adds to calls, so with a shared
// SeamCounts the total does not tell which interface was asked.
platform::OsResult<std::uint32_t> CountedProcesses::priority_class(platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, priority_class(p));
}

platform::OsResult<platform::IoTransferCounts> CountedProcesses::io_transfer_counts(
    platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, io_transfer_counts(p));
}

platform::OsResult<std::uint32_t> CountedProcessControl::priority_class(
    platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, priority_class(p));
}
// A write weighs the same as a read: reading the class, setting it and reading it back adds 3 to
// calls.
platform::OsResult<void> CountedProcessControl::set_priority_class(platform::ProcessHandle& p,
                                                                   std::uint32_t value) {
  QUELLMARK_FORWARD(calls, set_priority_class(p, value));
}
platform::OsResult<bool> CountedProcessControl::priority_boost_disabled(
    platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, priority_boost_disabled(p));
}
platform::OsResult<void> CountedProcessControl::set_priority_boost_disabled(
    platform::ProcessHandle& p, bool disabled) {
  QUELLMARK_FORWARD(calls, set_priority_boost_disabled(p, disabled));
}
platform::OsResult<std::uint32_t> CountedProcessControl::memory_priority(
    platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, memory_priority(p));
}
platform::OsResult<void> CountedProcessControl::set_memory_priority(platform::ProcessHandle& p,
                                                                    std::uint32_t value) {
  QUELLMARK_FORWARD(calls, set_memory_priority(p, value));
}
platform::OsResult<platform::PowerThrottlingValue> CountedProcessControl::power_throttling_state(
    platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, power_throttling_state(p));
}
platform::OsResult<void> CountedProcessControl::set_power_throttling_state(
    platform::ProcessHandle& p, const platform::PowerThrottlingValue& value) {
  QUELLMARK_FORWARD(calls, set_power_throttling_state(p, value));
}
platform::NtValue CountedProcessControl::io_priority(platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, io_priority(p));
}
// The returned number is passed on uninterpreted, and the count does not depend on it.
std::uint32_t CountedProcessControl::set_io_priority(platform::ProcessHandle& p,
                                                     std::uint32_t value) {
  QUELLMARK_FORWARD(calls, set_io_priority(p, value));
}
platform::NtValue CountedProcessControl::gpu_priority(platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, gpu_priority(p));
}
std::uint32_t CountedProcessControl::set_gpu_priority(platform::ProcessHandle& p,
                                                      std::int32_t value) {
  QUELLMARK_FORWARD(calls, set_gpu_priority(p, value));
}
std::uint32_t CountedProcessControl::adjust_base_priority_privilege() {
  QUELLMARK_FORWARD(calls, adjust_base_priority_privilege());
}
platform::OsResult<platform::AffinityMasks> CountedProcessControl::affinity_masks(
    platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, affinity_masks(p));
}
platform::OsResult<void> CountedProcessControl::set_affinity_mask(platform::ProcessHandle& p,
                                                                  std::uint64_t mask) {
  QUELLMARK_FORWARD(calls, set_affinity_mask(p, mask));
}
// The list is built while the count is paused, so its storage is left out; a copy the caller makes
// afterwards is outside this scope.
platform::OsResult<std::vector<std::uint32_t>> CountedProcessControl::default_cpu_sets(
    platform::ProcessHandle& p) {
  QUELLMARK_FORWARD(calls, default_cpu_sets(p));
}
// The caller built ids before the pause began, so that memory stays on the caller's side of the
// count, and the forward by reference adds no copy.
platform::OsResult<void> CountedProcessControl::set_default_cpu_sets(
    platform::ProcessHandle& p, const std::vector<std::uint32_t>& ids) {
  QUELLMARK_FORWARD(calls, set_default_cpu_sets(p, ids));
}

platform::OsResult<std::string> CountedPaths::final_path(std::string_view path) {
  QUELLMARK_FORWARD(calls, final_path(path));
}

// Window queries have their own counter from here on, so they leave calls and opens as they were.
std::optional<platform::WindowId> CountedWindows::foreground_window() {
  QUELLMARK_FORWARD(window_calls, foreground_window());
}
std::uint32_t CountedWindows::window_process_id(platform::WindowId window) {
  QUELLMARK_FORWARD(window_calls, window_process_id(window));
}
// One enumeration is one window call whatever the number of windows. A visitor that asks this same
// wrapper is_visible for each of 5 windows brings the total to 6.
bool CountedWindows::enum_top_level_windows(const std::function<void(platform::WindowId)>& visit) {
  // The visitor is the product's: it runs counted.
  ++counts_.window_calls;
  // A pause held across this line would also hide what visit allocates. In exchange, whatever
  // inner_ allocates for the enumeration itself is not left out.
  return inner_.enum_top_level_windows(visit);
}
bool CountedWindows::is_visible(platform::WindowId window) {
  QUELLMARK_FORWARD(window_calls, is_visible(window));
}
bool CountedWindows::is_iconic(platform::WindowId window) {
  QUELLMARK_FORWARD(window_calls, is_iconic(window));
}
platform::OsResult<bool> CountedWindows::is_cloaked(platform::WindowId window) {
  QUELLMARK_FORWARD(window_calls, is_cloaked(window));
}
// An empty optional is passed through as it came, and the query that found nothing still counts.
std::optional<platform::WindowId> CountedWindows::owner(platform::WindowId window) {
  QUELLMARK_FORWARD(window_calls, owner(window));
}
std::optional<platform::ScreenPoint> CountedWindows::cursor_position() {
  QUELLMARK_FORWARD(window_calls, cursor_position());
}
std::optional<platform::WindowId> CountedWindows::window_from_point(platform::ScreenPoint point) {
  QUELLMARK_FORWARD(window_calls, window_from_point(point));
}
std::optional<platform::WindowId> CountedWindows::root_window(platform::WindowId window) {
  QUELLMARK_FORWARD(window_calls, root_window(window));
}
std::optional<std::string> CountedWindows::class_name(platform::WindowId window) {
  QUELLMARK_FORWARD(window_calls, class_name(window));
}

#undef QUELLMARK_FORWARD

}  // namespace quellmark::bench
