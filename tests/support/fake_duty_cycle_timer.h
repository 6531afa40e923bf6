#pragma once

// The CPU Limiter worker's timer and wake event on the simulated machine: a virtual timer. A wait
// returns when the wake event is set, or when the test lets an armed timer fire, which first moves
// the test's clock on by the armed delay, so the worker steps in virtual time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/duty_cycle_timer.h"

namespace quellmark::testing {

class FakeDutyCycleTimers final : public platform::DutyCycleTimers {
 public:
  explicit FakeDutyCycleTimers(std::function<void(std::chrono::nanoseconds)> advance)
      : advance_(std::move(advance)) {}

  platform::OsResult<std::unique_ptr<platform::WakeEvent>> create_wake_event() override;
  platform::OsResult<std::unique_ptr<platform::DutyCycleTimer>> create_timer() override;

  // Lets the armed timer fire once (a wait without an armed timer keeps waiting).
  void fire();
  // Blocks until the worker has begun `count` waits in all; false after `limit`.
  bool wait_for_waits(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Failure codes of the calls, set before the worker makes them.
  std::optional<std::uint32_t> create_event_error;
  std::optional<std::uint32_t> create_timer_error;
  std::optional<std::uint32_t> arm_error;
  std::optional<std::uint32_t> cancel_error;
  std::optional<std::uint32_t> reset_error;
  std::optional<std::uint32_t> set_error;

  // Returned by the next waits before anything else.
  void script_waits(std::vector<platform::TimerWait> results);

  struct Record {
    std::vector<std::int64_t> arms;  // due times in 100 ns units
    int cancels = 0;
    int waits = 0;
    int sets = 0;
    int resets = 0;
    bool armed = false;
  };
  Record record();

 private:
  friend class FakeWakeEvent;
  friend class FakeTimer;

  std::function<void(std::chrono::nanoseconds)> advance_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<platform::TimerWait> scripted_;
  std::optional<std::int64_t> armed_;
  bool signalled_ = false;
  int fires_ = 0;
  Record record_;
};

}  // namespace quellmark::testing
