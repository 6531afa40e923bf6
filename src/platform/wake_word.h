#pragma once

// Waiting on a 32-bit word until another thread changes it, with an optional time limit: the
// runner sleeps this way between cycles and every writer of its inputs wakes it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace quellmark::platform {

class WakeWords {
 public:
  virtual ~WakeWords() = default;
  // Returns when the word no longer holds `expected`, when woken, or when `timeout` has passed
  // (absent: no limit). Spurious returns are allowed; callers re-check their condition.
  virtual void wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                    std::optional<std::chrono::milliseconds> timeout) = 0;
  virtual void wake_one(const std::atomic<std::uint32_t>& word) = 0;
  virtual void wake_all(const std::atomic<std::uint32_t>& word) = 0;
};

// The machine's own implementation (WaitOnAddress on Windows).
WakeWords& system_wake_words();

}  // namespace quellmark::platform
