/*
 * Answers process, window, processor, counter and path queries from fields that tests fill in, and
 * builds the binary processor records that Windows would return. Queries made through a process
 * handle call note() first, which counts the call and runs the test's hook before any state is
 * read, so the hook can change what the query finds. Processes are shared between the walk table,
 * an index by pid and the open handles, so a handle keeps its instance after the process has left
 * the table. An absent optional field generally stands for a query that fails. Process handles and
 * counter queries keep counts in the fake that made them and must be destroyed before it.
 */
#include "support/fake_system.h"

#include <algorithm>
#include <cstring>

#include "support/win32_codes.h"

namespace quellmark::testing {

using platform::os_error;
using platform::OsErrorKind;

namespace {

// Shares ownership of the process and remembers the rights asked for at the open, which
// granted_access() reports later.
class FakeProcessHandle final : public platform::ProcessHandle {
 public:
  FakeProcessHandle(std::shared_ptr<FakeProcess> process, std::uint32_t access, int& live)
      : process_(std::move(process)), access_(access), live_(live) {
    ++live_;
  }
  ~FakeProcessHandle() override { --live_; }
  std::uint32_t pid() const override { return process_->pid; }
  bool ended() override { return process_->ended; }

  FakeProcess& process() { return *process_; }
  std::uint32_t access() const { return access_; }

 private:
  std::shared_ptr<FakeProcess> process_;
  std::uint32_t access_;
  int& live_;
};

// The cast is unchecked: the handle must come from FakeProcesses::open_process().
FakeProcessHandle& fake(platform::ProcessHandle& handle) {
  return static_cast<FakeProcessHandle&>(handle);
}

platform::OsError fake_error(std::uint32_t code) {
  return process_seam_error(code, "Fake error " + std::to_string(code));
}

Err<platform::OsError> failure(std::uint32_t code) {
  return Err<platform::OsError>{fake_error(code)};
}

// The fake token's SID: the account kind, whether the name can be looked up, then the name.
platform::TokenUser make_token(const FakeProcess& process) {
  // The user must be present, which token_user() checks first. A readable "alice" gives seven
  // bytes: the account kind, 1 and the five letters. account_name() and well_known_account() take
  // the same layout apart again.
  platform::TokenUser user;
  user.sid.push_back(static_cast<std::uint8_t>(process.account));
  user.sid.push_back(process.account_name_readable ? 1 : 0);
  user.sid.insert(user.sid.end(), process.user->begin(), process.user->end());
  return user;
}

}  // namespace

platform::NativePath native_path(std::string text, bool valid_unicode) {
  platform::NativePath path;
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  }
  // Each ASCII byte is one UTF-16 unit of the same value, so widening the characters is enough.
  // This has to come before the text is moved away.
  if (ascii) path.units.assign(text.begin(), text.end());
  path.text = std::move(text);
  path.valid_unicode = valid_unicode;
  return path;
}

FakeProcess& FakeProcesses::add(std::uint32_t pid, std::string exe_file, std::string image_path) {
  auto process = std::make_shared<FakeProcess>();
  process->pid = pid;
  process->exe_file = std::move(exe_file);
  // Derived from the pid, so adding the same pid again gives the same creation time. A test that
  // needs to tell the two instances apart sets another one.
  process->creation_time = 132000000000000000ull + pid;
  // Without a path the field stays absent and image_path() fails with image_error.
  if (!image_path.empty()) process->image_path = native_path(std::move(image_path));
  table.push_back(process);
  // A second process with the same pid takes over the index entry, while the earlier one stays in
  // the table and in walks until exit().
  index_[pid] = process;
  return *table.back();
}

// Returns a pointer into the index, null for an unknown pid. It stops being valid once exit()
// erases that pid.
const std::shared_ptr<FakeProcess>* FakeProcesses::lookup(std::uint32_t pid) {
  auto found = index_.find(pid);
  return found == index_.end() ? nullptr : &found->second;
}

FakeProcess* FakeProcesses::find(std::uint32_t pid) {
  const std::shared_ptr<FakeProcess>* found = lookup(pid);
  return found ? found->get() : nullptr;
}

FakeProcess& FakeProcesses::process_of(platform::ProcessHandle& handle) {
  return fake(handle).process();
}

// Removes all table entries with this pid and marks them ended first, since open handles still
// point at them. The index entry has to go too, or open_process() would still find the process.
void FakeProcesses::exit(std::uint32_t pid) {
  std::erase_if(table, [&](const auto& process) {
    if (process->pid != pid) return false;
    process->ended = true;
    return true;
  });
  index_.erase(pid);
}

void FakeProcesses::note(std::string_view call, std::uint32_t pid) {
  // Texts are made only for whoever records or listens: the benchmarks time this machine too.
  if (record_calls) {
    std::lock_guard lock(*record_mutex_);
    ++calls[std::string(call)];
  }
  // Called after the lock is released, so the hook may query this object again without locking the
  // same mutex twice.
  if (before_call) before_call(std::string(call), pid);
}

platform::ToolhelpWalk FakeProcesses::walk_processes() {
  note("walk_processes", 0);
  platform::ToolhelpWalk walk;
  // A failed snapshot is a walk with created still false and no entries.
  if (snapshot_fails) return walk;
  walk.created = true;
  for (const auto& process : table) {
    walk.entries.push_back({process->pid, process->parent_pid, process->exe_file});
  }
  // The entries gathered so far are returned along with the error.
  if (walk_end_error) walk.error = fake_error(*walk_end_error);
  return walk;
}

FakeProcesses::OsResultU32 FakeProcesses::session_id(std::uint32_t pid) {
  note("session_id", pid);
  const std::shared_ptr<FakeProcess>* process = lookup(pid);
  // An unknown pid is an invalid parameter, while a listed process without a session is an access
  // refusal, so callers can tell gone from forbidden.
  if (!process) return failure(win32::kInvalidParameter);
  if (!(*process)->session) return failure(win32::kAccessDenied);
  return *(*process)->session;
}

platform::OsResult<std::unique_ptr<platform::ProcessHandle>> FakeProcesses::open_process(
    std::uint32_t pid, std::uint32_t access) {
  note("open_process", pid);
  if (record_calls) {
    std::lock_guard lock(*record_mutex_);
    // Recorded before the checks, so refused opens are listed too.
    opens.push_back({pid, access});
  }
  const std::shared_ptr<FakeProcess>* process = lookup(pid);
  if (!process) return failure(win32::kInvalidParameter);
  // One right outside the allowed set refuses the whole open: asking for 0x1001 where 0x1000 is
  // allowed leaves 0x1, which is not 0.
  if ((access & ~(*process)->allowed_access) != 0) return failure(win32::kAccessDenied);
  return std::unique_ptr<platform::ProcessHandle>(
      std::make_unique<FakeProcessHandle>(*process, access, live_handles));
}

platform::OsResult<platform::ProcessTimes> FakeProcesses::times(platform::ProcessHandle& handle) {
  note("times", handle.pid());
  FakeProcess& process = fake(handle).process();
  if (process.times_error) return failure(*process.times_error);
  // The second field is 0 even for a process that has ended.
  return platform::ProcessTimes{process.creation_time, 0, process.kernel_time, process.user_time};
}

platform::OsResult<bool> FakeProcesses::is_critical(platform::ProcessHandle& handle) {
  note("is_critical", handle.pid());
  FakeProcess& process = fake(handle).process();
  // An absent value fails as if the system lacked the function, not as if access were denied.
  if (!process.critical) return failure(win32::kProcNotFound);
  return *process.critical;
}

FakeProcesses::OsResultU32 FakeProcesses::protection_level(platform::ProcessHandle& handle) {
  note("protection_level", handle.pid());
  FakeProcess& process = fake(handle).process();
  if (!process.protection_level) return failure(win32::kProcNotFound);
  return *process.protection_level;
}

FakeProcesses::OsResultU32 FakeProcesses::granted_access(platform::ProcessHandle& handle) {
  note("granted_access", handle.pid());
  FakeProcess& process = fake(handle).process();
  if (process.granted_query_fails) return failure(win32::kAccessDenied);
  // With rights 0x1001 asked for and 0x1 stripped, the handle reports 0x1000 although the open
  // succeeded.
  return fake(handle).access() & ~process.granted_stripped;
}

platform::OsResult<platform::NativePath> FakeProcesses::image_path(
    platform::ProcessHandle& handle) {
  note("image_path", handle.pid());
  FakeProcess& process = fake(handle).process();
  if (!process.image_path) return failure(process.image_error);
  const platform::NativePath& path = *process.image_path;
  // The system's longest path is 32767 units and its terminator.
  const std::size_t length = path.units.empty() ? path.text.size() : path.units.size();
  // 32767 units plus the terminator just fit; 32768 units fail.
  if (length + 1 > 32768) return failure(win32::kInsufficientBuffer);
  // A path that is present but empty has its own error, apart from the image_error of an absent
  // one.
  if (length == 0) return failure(win32::kInvalidData);
  return path;
}

std::optional<platform::TokenUser> FakeProcesses::token_user(platform::ProcessHandle& handle) {
  note("token_user", handle.pid());
  FakeProcess& process = fake(handle).process();
  if (!process.user) return std::nullopt;
  return make_token(process);
}

std::optional<std::string> FakeProcesses::account_name(const platform::TokenUser& user) {
  // There is no pid to hand on here, so the call is counted without note() and the hook does not
  // run.
  if (record_calls) {
    std::lock_guard lock(*record_mutex_);
    ++calls["account_name"];
  }
  // Needs the two leading bytes that make_token() writes; a 0 in the second marks a name that
  // cannot be looked up.
  if (user.sid.size() < 2 || user.sid[1] == 0) return std::nullopt;
  std::string name(user.sid.begin() + 2, user.sid.end());
  if (name.empty()) return std::nullopt;
  return name;
}

platform::WellKnownAccount FakeProcesses::well_known_account(const platform::TokenUser& user) {
  if (record_calls) {
    std::lock_guard lock(*record_mutex_);
    ++calls["well_known_account"];
  }
  if (user.sid.empty()) return platform::WellKnownAccount::None;
  // Reverses the cast in make_token(), so the kind is known even when the account name is not
  // readable.
  return static_cast<platform::WellKnownAccount>(user.sid[0]);
}

platform::OsResult<std::uint64_t> FakeProcesses::working_set(platform::ProcessHandle& handle) {
  note("working_set", handle.pid());
  FakeProcess& process = fake(handle).process();
  // The test picks the code for an absent working set, unlike the fixed codes of the queries that
  // follow.
  if (!process.working_set) return failure(process.working_set_error);
  return *process.working_set;
}

platform::OsResult<platform::PowerThrottling> FakeProcesses::power_throttling(
    platform::ProcessHandle& handle) {
  note("power_throttling", handle.pid());
  FakeProcess& process = fake(handle).process();
  if (!process.throttling) return failure(win32::kInvalidParameter);
  return *process.throttling;
}

FakeProcesses::OsResultU32 FakeProcesses::priority_class(platform::ProcessHandle& handle) {
  note("priority_class", handle.pid());
  FakeProcess& process = fake(handle).process();
  if (!process.priority_class) return failure(win32::kAccessDenied);
  return *process.priority_class;
}

platform::OsResult<platform::IoTransferCounts> FakeProcesses::io_transfer_counts(
    platform::ProcessHandle& handle) {
  note("io_transfer_counts", handle.pid());
  FakeProcess& process = fake(handle).process();
  if (!process.io_counts) return failure(win32::kAccessDenied);
  return *process.io_counts;
}

// The reference points into a vector, so finish changing the window before adding the next one,
// which may move them all. New windows go to the end of the z order.
FakeWindow& FakeWindowQueries::add(platform::WindowId id, std::uint32_t pid) {
  FakeWindow& window = windows.emplace_back();
  window.id = id;
  window.pid = pid;
  return window;
}

// Child windows are found as well, and the first match wins if an id was added twice.
const FakeWindow* FakeWindowQueries::find(platform::WindowId id) const {
  for (const FakeWindow& window : windows) {
    if (window.id == id) return &window;
  }
  return nullptr;
}

std::uint32_t FakeWindowQueries::window_process_id(platform::WindowId id) {
  const FakeWindow* window = find(id);
  // 0 stands for an unknown window.
  return window ? window->pid : 0;
}

bool FakeWindowQueries::enum_top_level_windows(
    const std::function<void(platform::WindowId)>& visit) {
  for (const FakeWindow& window : windows) {
    // The visitor must not add windows, since that could move the vector being walked.
    if (child_windows.count(window.id) == 0) visit(window.id);
  }
  // The failure is reported after the visits, so a caller sees windows and still gets false.
  return !enumeration_fails;
}

bool FakeWindowQueries::is_visible(platform::WindowId id) {
  const FakeWindow* window = find(id);
  return window && window->visible;
}

bool FakeWindowQueries::is_iconic(platform::WindowId id) {
  const FakeWindow* window = find(id);
  return window && window->iconic;
}

platform::OsResult<bool> FakeWindowQueries::is_cloaked(platform::WindowId id) {
  const FakeWindow* window = find(id);
  // An unknown window and an unreadable attribute give the same error.
  if (!window || !window->cloaked) return os_error(OsErrorKind::Failed, 1, "no attribute");
  return *window->cloaked;
}

std::optional<platform::WindowId> FakeWindowQueries::owner(platform::WindowId id) {
  const FakeWindow* window = find(id);
  return window ? window->owner : std::nullopt;
}

std::optional<platform::WindowId> FakeWindowQueries::window_from_point(platform::ScreenPoint) {
  // The point is ignored: the test decides what lies under the cursor.
  return window_under_cursor;
}

std::optional<platform::WindowId> FakeWindowQueries::root_window(platform::WindowId id) {
  const FakeWindow* window = find(id);
  if (!window) return std::nullopt;
  // A window without a root is its own root, while an unknown id gives nothing.
  return window->root ? window->root : std::optional<platform::WindowId>(id);
}

std::optional<std::string> FakeWindowQueries::class_name(platform::WindowId id) {
  const FakeWindow* window = find(id);
  // An empty name stands for a class name that could not be read.
  if (!window || window->class_name.empty()) return std::nullopt;
  return window->class_name;
}

platform::OsResult<platform::SystemTimes> FakeSystemInfo::system_times() {
  if (times_sequence.empty()) return os_error(OsErrorKind::Failed, 1, "no times");
  // The queue holds results, so a failure can be queued between good values. The value is moved
  // out before its slot is removed.
  auto next = std::move(times_sequence.front());
  times_sequence.pop_front();
  return next;
}

platform::OsResult<std::vector<platform::ProcessorPowerInfo>> FakeSystemInfo::processor_power(
    std::uint32_t count) {
  ++power_calls;
  if (!power) return power;
  std::vector<platform::ProcessorPowerInfo> records = *power;
  // With four records stored, a count of 8 adds four zeroed ones and a count of 2 keeps the first
  // two.
  records.resize(count);  // the caller's buffer holds exactly `count` records, zeroed
  return records;
}

platform::OsResult<std::vector<platform::ProcessorPerformance>>
FakeSystemInfo::processor_performance(std::uint32_t count) {
  // The count is recorded but does not shape the answer: the queued records come back at whatever
  // length the test gave them.
  performance_counts.push_back(count);
  if (performance_sequence.empty()) return os_error(OsErrorKind::Failed, 1, "no counters");
  // Moved straight out of the queue: through a local, GCC 12 at -O2 takes the moved error's
  // text for uninitialised.
  struct PopFront {
    std::deque<platform::OsResult<std::vector<platform::ProcessorPerformance>>>& queue;
    // Runs after the return value has been built from the front element, so the element is still
    // there when it is moved. The check for an empty queue above must stay ahead of it.
    ~PopFront() { queue.pop_front(); }
  } pop{performance_sequence};
  return std::move(performance_sequence.front());
}

namespace {

// Turns counter ids back into paths and looks the values up in the owner at each read, so a test
// can change them between collections. An id is an index into this query's own paths and means
// nothing to another query.
class FakeCounterQuery final : public platform::CounterQuery {
 public:
  explicit FakeCounterQuery(FakePerformanceCounters& owner) : owner_(owner) {
    ++owner_.live_queries;
  }
  ~FakeCounterQuery() override { --owner_.live_queries; }

  platform::OsResult<platform::CounterId> add_english_counter(std::string_view path) override {
    // A refused path takes no id, so the next accepted path gets the next number in sequence.
    if (owner_.failing_counters.count(std::string(path)) > 0) {
      return os_error(OsErrorKind::NotFound, 0xC0000BB8, "no such counter");
    }
    paths_.emplace_back(path);
    return static_cast<platform::CounterId>(paths_.size() - 1);
  }
  platform::OsResult<void> collect() override {
    ++owner_.collects;
    // This flag wins over collect_code when both are set; the collection is counted either way.
    if (owner_.collect_fails) return os_error(OsErrorKind::Failed, 0x800007D5, "no data");
    if (owner_.collect_code != 0)
      return os_error(platform::pdh_status_kind(owner_.collect_code), owner_.collect_code,
                      "collection failed");
    return {};
  }
  platform::OsResult<std::vector<platform::CounterArrayItem>> formatted_double_array(
      platform::CounterId id) override {
    ++owner_.array_reads;
    // An id this query never gave out makes at() throw. A path without an array could still be
    // added and fails only here.
    auto found = owner_.arrays.find(paths_.at(id));
    if (found == owner_.arrays.end()) return os_error(OsErrorKind::Failed, 0xC0000BC0, "no array");
    return found->second;
  }
  platform::OsResult<platform::CounterReading> formatted_double(platform::CounterId id) override {
    auto found = owner_.readings.find(paths_.at(id));
    if (found == owner_.readings.end()) return os_error(OsErrorKind::Failed, 1, "no reading");
    return found->second;
  }

 private:
  FakePerformanceCounters& owner_;
  std::vector<std::string> paths_;
};

}  // namespace

platform::OsResult<std::unique_ptr<platform::CounterQuery>> FakePerformanceCounters::open_query() {
  // Counted before the failure check, so failed attempts show up in opens but not in live_queries.
  ++opens;
  if (open_fails) return os_error(OsErrorKind::Failed, 1, "no pdh");
  return std::unique_ptr<platform::CounterQuery>(std::make_unique<FakeCounterQuery>(*this));
}

platform::OsResult<std::string> FakePathResolver::final_path(std::string_view path) {
  // Paths that do not exist are recorded too. The lookup below takes the path exactly as given,
  // with no folding of case or separators.
  resolved.emplace_back(path);
  auto found = existing.find(std::string(path));
  if (found == existing.end()) return os_error(OsErrorKind::NotFound, 2, "not found");
  return found->second;
}

namespace {

// The type of the value sets how many bytes are written, which is why callers name it. Copying
// bytes avoids any alignment demand on the offset, and the buffer must already be long enough.
template <class T>
void put(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

CoreRecordsBuilder& CoreRecordsBuilder::core(std::uint8_t efficiency_class,
                                             std::vector<GroupMask> masks) {
  // PROCESSOR_RELATIONSHIP: Flags +8, EfficiencyClass +9, Reserved[20], GroupCount +30,
  // GROUP_AFFINITY array +32 (at least one entry).
  const std::size_t entries = masks.empty() ? 1 : masks.size();
  // One mask makes a record of 48 bytes, two make 64. This size also goes into the record, where a
  // reader uses it to step to the next one.
  const std::size_t size = 32 + 16 * entries;
  const std::size_t at = bytes.size();
  bytes.resize(at + size, 0);
  // Relationship 0 is RelationProcessorCore.
  put<std::uint32_t>(bytes, at, 0);
  put<std::uint32_t>(bytes, at + 4, static_cast<std::uint32_t>(size));
  bytes[at + 9] = efficiency_class;
  put<std::uint16_t>(bytes, at + 30, static_cast<std::uint16_t>(masks.size()));
  for (std::size_t i = 0; i < masks.size(); ++i) {
    // Each entry takes 16 bytes, with the mask at its start and the group 8 bytes in: the second
    // entry has its mask at +48 and its group at +56.
    put<std::uint64_t>(bytes, at + 32 + 16 * i, masks[i].mask);
    put<std::uint16_t>(bytes, at + 40 + 16 * i, masks[i].group);
  }
  return *this;
}

// The size covers the whole record, including the 8 bytes for relationship and size; what follows
// them stays zero.
CoreRecordsBuilder& CoreRecordsBuilder::other_record(std::uint32_t relationship,
                                                     std::uint32_t size) {
  const std::size_t at = bytes.size();
  bytes.resize(at + size, 0);
  put<std::uint32_t>(bytes, at, relationship);
  put<std::uint32_t>(bytes, at + 4, size);
  return *this;
}

platform::OsResult<std::vector<std::uint8_t>> FakeSystemInfo::system_cpu_set_information() {
  ++cpu_set_calls;
  if (cpu_set_error) return failure(*cpu_set_error);
  // Works on a copy, so shortening the answer leaves the test's records whole for the next call.
  std::vector<std::uint8_t> records = cpu_set_records;
  // A reported length can only shorten the data, and may cut a record apart: 64 bytes cut to 40
  // leave one 32-byte record and 8 bytes of the next.
  if (cpu_set_returned_length && *cpu_set_returned_length < records.size())
    records.resize(*cpu_set_returned_length);
  return records;
}

CpuSetRecordsBuilder& CpuSetRecordsBuilder::cpu_set(std::uint32_t id, std::uint16_t group,
                                                    std::uint8_t logical_processor_index) {
  // SYSTEM_CPU_SET_INFORMATION: Size +0, Type +4, Id +8, Group +12, LogicalProcessorIndex +14.
  const std::size_t at = bytes.size();
  bytes.resize(at + 32, 0);
  put<std::uint32_t>(bytes, at, 32);
  put<std::uint32_t>(bytes, at + 4, 0);
  put<std::uint32_t>(bytes, at + 8, id);
  put<std::uint16_t>(bytes, at + 12, group);
  bytes[at + 14] = logical_processor_index;
  return *this;
}

CpuSetRecordsBuilder& CpuSetRecordsBuilder::record(std::uint32_t type, std::uint32_t size) {
  const std::size_t at = bytes.size();
  // At least 8 bytes are stored so that both head fields fit, but the size field keeps the value
  // given. A size of 0 therefore yields 8 bytes that claim a length of 0.
  bytes.resize(at + std::max<std::uint32_t>(size, 8), 0);
  put<std::uint32_t>(bytes, at, size);
  put<std::uint32_t>(bytes, at + 4, type);
  return *this;
}

CpuSetRecordsBuilder& CpuSetRecordsBuilder::trailing(std::size_t count) {
  // Adds bare zero bytes without a record head, for a buffer that does not end on a record
  // boundary.
  bytes.resize(bytes.size() + count, 0);
  return *this;
}

}  // namespace quellmark::testing
