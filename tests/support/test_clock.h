#pragma once

// A clock the test moves; safe to read and move from several threads.

#include <atomic>
#include <chrono>

#include "core/clock.h"

namespace quellmark::testing {

class TestClock final : public Clock {
 public:
  Instant now() const override { return now_.load(); }
  WallTime wall_now() const override {
    return WallTime{} + std::chrono::hours(24 * 365 * 50) + (now_.load() - Instant{});
  }
  void advance(std::chrono::nanoseconds by) { now_.store(now_.load() + by); }

 private:
  std::atomic<Instant> now_{Instant{} + std::chrono::hours(1)};
};

}  // namespace quellmark::testing
