// Host back end of the wake words: one process-wide mutex and condition. A wait re-checks its
// word under the mutex and every wake takes it, so a change made before the wake is never missed.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/wake_word.h"

namespace quellmark::platform {

namespace {

class PosixWakeWords final : public WakeWords {
 public:
  void wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
            std::optional<std::chrono::milliseconds> timeout) override {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    const std::uint64_t seen = wakes_;
    const auto done = [&] { return word.load() != expected || wakes_ != seen; };
    if (!timeout) {
      changed_.wait(lock, done);
      return;
    }
    const auto limit = std::max(*timeout, std::chrono::milliseconds(0));
    changed_.wait_until(lock, start + limit, done);
  }

  void wake_one(const std::atomic<std::uint32_t>&) override { wake(); }
  void wake_all(const std::atomic<std::uint32_t>&) override { wake(); }

 private:
  // Every waiter shares one condition, so even a single wake notifies them all; each re-checks.
  void wake() {
    {
      std::lock_guard lock(mutex_);
      ++wakes_;
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t wakes_ = 0;
};

}  // namespace

WakeWords& system_wake_words() {
  static PosixWakeWords words;
  return words;
}

}  // namespace quellmark::platform
