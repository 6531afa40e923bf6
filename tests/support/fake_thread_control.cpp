/*
 * Keeps a table of simulated threads and answers the thread-control calls from it. Opening a
 * thread looks its id up through an index that is rebuilt on demand and wraps the shared table
 * entry in a handle; later calls on that handle read or write the entry directly, without another
 * lookup. Opening and the calls on handles first go through scripted(), and only a zero from it
 * lets them reach the data. The walk bypasses that path and has failure switches of its own.
 */
#include "support/fake_thread_control.h"

#include <algorithm>

#include "support/win32_codes.h"

namespace quellmark::testing {

namespace {

class FakeThreadHandle final : public platform::ThreadHandle {
 public:
  explicit FakeThreadHandle(std::shared_ptr<FakeThread> thread) : thread_(std::move(thread)) {}
  std::uint32_t thread_id() const override { return thread_->thread_id; }
  FakeThread& thread() { return *thread_; }

 private:
  // Shared ownership keeps the entry alive after add() replaces its id, so an old handle still
  // answers for the old thread.
  std::shared_ptr<FakeThread> thread_;
};

// The cast is unchecked, so the handle must be one that open_thread() made.
FakeThread& of(platform::ThreadHandle& handle) {
  return static_cast<FakeThreadHandle&>(handle).thread();
}

platform::OsError windows_error(std::uint32_t code) {
  return process_seam_error(code, "Windows error " + std::to_string(code));
}

Err<platform::OsError> code_error(std::uint32_t code) {
  return Err<platform::OsError>{windows_error(code)};
}

}  // namespace

FakeThread& FakeThreadControl::add(std::uint32_t thread_id, std::uint32_t owner_pid,
                                   std::int32_t priority) {
  auto thread = std::make_shared<FakeThread>();
  thread->thread_id = thread_id;
  thread->owner_pid = owner_pid;
  // The size is read before a replaced entry is erased: id 40 added to an empty table gets
  // 133000000000000400, and adding it again at once gets 133000000000000401, which tells the two
  // instances apart.
  thread->creation_time = 133000000000000000ull + thread_id * 10 + table.size();
  thread->priority = priority;
  if (position(thread_id)) {
    table.erase(std::remove_if(table.begin(), table.end(),
                               [&](const auto& t) { return t->thread_id == thread_id; }),
                table.end());
    // Erasing shifts the later positions, so the whole index is dropped and the next lookup
    // rebuilds it, unless the new thread is the only one left.
    index_.clear();
    indexed_size_ = 0;
  }
  table.push_back(thread);
  if (indexed_size_ + 1 == table.size()) {
    index_.emplace(thread_id, table.size() - 1);
    indexed_size_ = table.size();
  }
  return *thread;
}

std::optional<std::size_t> FakeThreadControl::position(std::uint32_t thread_id) {
  auto rebuild = [&] {
    index_.clear();
    // emplace() keeps the first position of an id, so duplicates put straight into the table
    // resolve to the earliest.
    for (std::size_t at = 0; at < table.size(); ++at)
      index_.emplace(table[at]->thread_id, at);
    indexed_size_ = table.size();
  };
  // This must come before the lookup: after entries were removed, an old position could lie past
  // the end of the table.
  if (indexed_size_ != table.size()) rebuild();
  auto found = index_.find(thread_id);
  // A table rearranged in place since it was indexed is indexed again.
  if (found != index_.end() && table[found->second]->thread_id != thread_id) {
    rebuild();
    found = index_.find(thread_id);
  }
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

FakeThread* FakeThreadControl::find(std::uint32_t thread_id) {
  const auto at = position(thread_id);
  return at ? table[*at].get() : nullptr;
}

std::uint32_t FakeThreadControl::scripted(const std::string& call, std::uint32_t thread_id) {
  ++calls[call];
  // The hook runs before the queue is read, so a failure it adds can hit this same call. A queue
  // of {0, 5} lets one call succeed and fails the next with 5.
  if (before_call) before_call(call, thread_id);
  auto found = failures.find(call);
  if (found == failures.end() || found->second.empty()) return 0;
  const std::uint32_t code = found->second.front();
  found->second.erase(found->second.begin());
  return code;
}

platform::ThreadWalk FakeThreadControl::walk_threads() {
  ++calls["CreateToolhelp32Snapshot"];
  platform::ThreadWalk walk;
  if (snapshot_fails) {
    walk.error = windows_error(8);
    return walk;
  }
  walk.created = true;
  for (const auto& thread : table) {
    if (!thread->ended) walk.entries.push_back({thread->owner_pid, thread->thread_id});
  }
  // The error joins the full list of live threads and created stays true, unlike a failed
  // snapshot, which has no entries.
  if (walk_end_error) walk.error = windows_error(*walk_end_error);
  return walk;
}

platform::OsResult<std::unique_ptr<platform::ThreadHandle>> FakeThreadControl::open_thread(
    std::uint32_t thread_id, std::uint32_t) {
  if (auto code = scripted("OpenThread", thread_id)) return code_error(code);
  // add() keeps ids unique, so the first thread of the id is the only one.
  if (const auto at = position(thread_id); at && !table[*at]->ended) {
    return std::unique_ptr<platform::ThreadHandle>(std::make_unique<FakeThreadHandle>(table[*at]));
  }
  // Unknown and ended threads get the same code, including a thread that the hook has just ended.
  return code_error(87);
}

platform::OsResult<bool> FakeThreadControl::ended(platform::ThreadHandle& thread) {
  if (auto code = scripted("WaitForSingleObject", thread.thread_id())) return code_error(code);
  return of(thread).ended;
}

platform::OsResult<std::uint32_t> FakeThreadControl::owner_process_id(
    platform::ThreadHandle& thread) {
  if (auto code = scripted("GetProcessIdOfThread", thread.thread_id())) return code_error(code);
  return of(thread).owner_pid;
}

platform::OsResult<std::uint64_t> FakeThreadControl::creation_time(platform::ThreadHandle& thread) {
  if (auto code = scripted("GetThreadTimes", thread.thread_id())) return code_error(code);
  return of(thread).creation_time;
}

platform::OsResult<std::uint32_t> FakeThreadControl::id_of(platform::ThreadHandle& thread) {
  if (auto code = scripted("GetThreadId", thread.thread_id())) return code_error(code);
  return of(thread).thread_id;
}

platform::OsResult<std::int32_t> FakeThreadControl::priority(platform::ThreadHandle& thread) {
  if (auto code = scripted("GetThreadPriority", thread.thread_id())) return code_error(code);
  return of(thread).priority;
}

platform::OsResult<void> FakeThreadControl::set_priority(platform::ThreadHandle& thread,
                                                         std::int32_t value) {
  if (auto code = scripted("SetThreadPriority", thread.thread_id())) return code_error(code);
  // Refused writes are not counted. A stored function that returns its old value makes a write
  // report success yet change nothing.
  ++writes;
  FakeThread& target = of(thread);
  target.priority = stored ? stored(target.priority, value) : value;
  return {};
}

}  // namespace quellmark::testing
