#pragma once

// The simulated machine's threads: ids, owners, creation times and priorities, with scripted
// failures. Handles keep the instance they were opened for, so a reused id is a new thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/thread_control.h"

namespace quellmark::testing {

struct FakeThread {
  std::uint32_t thread_id = 0;
  std::uint32_t owner_pid = 0;
  std::uint64_t creation_time = 0;
  std::int32_t priority = 0;
  bool ended = false;
  std::uint32_t exit_code = 0;  // read once ended
  std::uint32_t suspend_count = 0;
};

class FakeThreadControl final : public platform::ThreadControl {
 public:
  // Adds a thread at the end of the snapshot order (replacing an earlier thread of that id).
  FakeThread& add(std::uint32_t thread_id, std::uint32_t owner_pid, std::int32_t priority = 0);
  FakeThread* find(std::uint32_t thread_id);

  platform::ThreadWalk walk_threads() override;
  platform::OsResult<std::unique_ptr<platform::ThreadHandle>> open_thread(
      std::uint32_t thread_id, std::uint32_t access) override;
  platform::OsResult<bool> ended(platform::ThreadHandle& thread) override;
  platform::OsResult<std::uint32_t> owner_process_id(platform::ThreadHandle& thread) override;
  platform::OsResult<std::uint64_t> creation_time(platform::ThreadHandle& thread) override;
  platform::OsResult<std::uint32_t> id_of(platform::ThreadHandle& thread) override;
  platform::OsResult<std::int32_t> priority(platform::ThreadHandle& thread) override;
  platform::OsResult<void> set_priority(platform::ThreadHandle& thread,
                                        std::int32_t value) override;

  std::vector<std::shared_ptr<FakeThread>> table;
  bool snapshot_fails = false;
  // The code the walk stops early with; none walks to the end.
  std::optional<std::uint32_t> walk_end_error;
  // Consumed one per call by name ("OpenThread", "SetThreadPriority", ...); 0 lets it succeed.
  std::map<std::string, std::vector<std::uint32_t>> failures;
  // What a write stores: (old, wanted).
  std::function<std::int32_t(std::int32_t old, std::int32_t wanted)> stored;
  std::function<void(const std::string& call, std::uint32_t thread_id)> before_call;
  std::map<std::string, int> calls;
  int writes = 0;

 private:
  std::uint32_t scripted(const std::string& call, std::uint32_t thread_id);
  // The position of the first thread of an id in `table`, or none; the index is made again
  // whenever the table no longer matches it, so machines of many threads stay quick to ask.
  std::optional<std::size_t> position(std::uint32_t thread_id);

  std::unordered_map<std::uint32_t, std::size_t> index_;
  std::size_t indexed_size_ = 0;
};

}  // namespace quellmark::testing
