#pragma once

// The simulated machine's threads for benchmarks of many processes: found by id in constant
// time, so a cycle's cost is the product's and not a linear search of the table; snapshots and
// priority writes counted.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/thread_control.h"

namespace quellmark::bench {

class ThreadTable final : public platform::ThreadControl {
 public:
  void add(std::uint32_t owner_pid, std::uint32_t thread_id, std::int32_t priority = 0);
  std::int32_t priority_of(std::uint32_t thread_id) const;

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

  long snapshots = 0;
  long writes = 0;

  struct Thread {
    std::uint32_t owner_pid = 0;
    std::uint32_t thread_id = 0;
    std::uint64_t creation_time = 0;
    std::int32_t priority = 0;
  };

 private:
  std::vector<platform::ToolhelpThread> order_;
  std::unordered_map<std::uint32_t, Thread> threads_;
};

}  // namespace quellmark::bench
