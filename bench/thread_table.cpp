/*
 * Keeps simulated threads in a hash map by id, with a separate list in the order they were added
 * for walks. Opening a thread yields a handle that refers to its map record, so later queries and
 * priority writes need no second lookup. Records are never erased, and handles must not outlive
 * the table.
 */
#include "thread_table.h"

#include "allocation_counter.h"
#include "platform/processes.h"

namespace quellmark::bench {

namespace {

class TableThreadHandle final : public platform::ThreadHandle {
 public:
  explicit TableThreadHandle(ThreadTable::Thread& thread) : thread_(thread) {}
  std::uint32_t thread_id() const override { return thread_.thread_id; }
  ThreadTable::Thread& thread() { return thread_; }

 private:
  ThreadTable::Thread& thread_;
};

// The cast is unchecked: pass only handles that open_thread made.
ThreadTable::Thread& of(platform::ThreadHandle& handle) {
  return static_cast<TableThreadHandle&>(handle).thread();
}

}  // namespace

// Add each id once: a repeat replaces the map record but appends a second entry to order_.
// Creation times differ by id, e.g. 2000 gives 133000000000020000.
void ThreadTable::add(std::uint32_t owner_pid, std::uint32_t thread_id, std::int32_t priority) {
  const std::uint64_t created = 133000000000000000ull + thread_id * 10ull;
  threads_[thread_id] = Thread{owner_pid, thread_id, created, priority};
  order_.push_back({owner_pid, thread_id});
}

// Throws std::out_of_range for an id that was not added.
std::int32_t ThreadTable::priority_of(std::uint32_t thread_id) const {
  return threads_.at(thread_id).priority;
}

platform::ThreadWalk ThreadTable::walk_threads() {
  ++snapshots;
  // Lives until the return value is built, so the copy of order_ falls inside the scope.
  UncountedScope fake;
  return {true, order_, platform::win32_error::kNoMoreFiles};
}

platform::OsResult<std::unique_ptr<platform::ThreadHandle>> ThreadTable::open_thread(
    std::uint32_t thread_id, std::uint32_t) {
  UncountedScope fake;
  auto found = threads_.find(thread_id);
  if (found == threads_.end()) {
    return Err<platform::OsError>{{platform::OsErrorKind::Failed,
                                   platform::win32_error::kInvalidParameter, "no such thread"}};
  }
  return std::unique_ptr<platform::ThreadHandle>(std::make_unique<TableThreadHandle>(found->second));
}

platform::OsResult<bool> ThreadTable::ended(platform::ThreadHandle&) { return false; }

platform::OsResult<std::uint32_t> ThreadTable::owner_process_id(platform::ThreadHandle& thread) {
  return of(thread).owner_pid;
}

platform::OsResult<std::uint64_t> ThreadTable::creation_time(platform::ThreadHandle& thread) {
  return of(thread).creation_time;
}

platform::OsResult<std::uint32_t> ThreadTable::id_of(platform::ThreadHandle& thread) {
  return of(thread).thread_id;
}

platform::OsResult<std::int32_t> ThreadTable::priority(platform::ThreadHandle& thread) {
  return of(thread).priority;
}

platform::OsResult<void> ThreadTable::set_priority(platform::ThreadHandle& thread,
                                                   std::int32_t value) {
  // Counts every call, even one that leaves the value unchanged.
  ++writes;
  of(thread).priority = value;
  return {};
}

}  // namespace quellmark::bench
