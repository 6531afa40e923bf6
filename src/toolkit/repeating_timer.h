#pragma once

// A system timer that repeats at its period until stopped, as its owner sees it: when it fires
// next. A deadline that falls where the running timer fires anyway then needs no new setting,
// and each setting is a call into the system (a server round trip under Wine).

#include <chrono>
#include <optional>

#include "core/clock.h"

namespace quellmark::toolkit {

class RepeatingTimer {
 public:
  // How long after a deadline a firing still meets it.
  static constexpr std::chrono::milliseconds kSlack{2};

  // Set at `now` to fire every `period`.
  void armed(Instant now, std::chrono::milliseconds period) {
    next_ = now + period;
    period_ = period;
  }
  // It fired; firings missed meanwhile were merged into this one, as the system merges them.
  void fired(Instant now) {
    if (!next_ || period_.count() <= 0) return;
    do {
      *next_ += period_;
    } while (*next_ <= now);
  }
  void stopped() { next_.reset(); }
  bool running() const { return next_.has_value(); }
  std::optional<Instant> next() const { return next_; }
  // Whether its next firing comes at the deadline or just after it, never before.
  bool meets(Instant deadline) const {
    return next_ && *next_ >= deadline && *next_ - deadline <= kSlack;
  }

 private:
  std::optional<Instant> next_;
  std::chrono::milliseconds period_{0};
};

}  // namespace quellmark::toolkit
