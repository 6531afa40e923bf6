#include "support/fake_duty_cycle_timer.h"

namespace quellmark::testing {

namespace {

Err<platform::OsError> code_error(std::uint32_t code) {
  return Err<platform::OsError>{
      {platform::OsErrorKind::Failed, code, "Windows error " + std::to_string(code)}};
}

}  // namespace

class FakeWakeEvent final : public platform::WakeEvent {
 public:
  explicit FakeWakeEvent(FakeDutyCycleTimers& owner) : owner_(owner) {}
  platform::OsResult<void> set() override {
    std::lock_guard lock(owner_.mutex_);
    if (owner_.set_error) return code_error(*owner_.set_error);
    ++owner_.record_.sets;
    owner_.signalled_ = true;
    owner_.changed_.notify_all();
    return {};
  }
  platform::OsResult<void> reset() override {
    std::lock_guard lock(owner_.mutex_);
    if (owner_.reset_error) return code_error(*owner_.reset_error);
    ++owner_.record_.resets;
    owner_.signalled_ = false;
    return {};
  }

 private:
  FakeDutyCycleTimers& owner_;
};

class FakeTimer final : public platform::DutyCycleTimer {
 public:
  explicit FakeTimer(FakeDutyCycleTimers& owner) : owner_(owner) {}
  platform::OsResult<void> arm(std::int64_t due_100ns) override {
    std::lock_guard lock(owner_.mutex_);
    if (owner_.arm_error) return code_error(*owner_.arm_error);
    owner_.record_.arms.push_back(due_100ns);
    owner_.armed_ = due_100ns;
    return {};
  }
  platform::OsResult<void> cancel() override {
    std::lock_guard lock(owner_.mutex_);
    if (owner_.cancel_error) return code_error(*owner_.cancel_error);
    ++owner_.record_.cancels;
    owner_.armed_.reset();
    return {};
  }
  platform::TimerWait wait(platform::WakeEvent&) override {
    std::unique_lock lock(owner_.mutex_);
    ++owner_.record_.waits;
    owner_.changed_.notify_all();
    for (;;) {
      if (!owner_.scripted_.empty()) {
        platform::TimerWait result = owner_.scripted_.front();
        owner_.scripted_.pop_front();
        return result;
      }
      if (owner_.signalled_) return {platform::TimerWait::Kind::Woken, 0};
      if (owner_.armed_ && owner_.fires_ > 0) {
        --owner_.fires_;
        const std::int64_t due = *owner_.armed_;
        owner_.armed_.reset();
        owner_.advance_(std::chrono::nanoseconds(due * 100));
        return {platform::TimerWait::Kind::TimerDue, 1};
      }
      owner_.changed_.wait(lock);
    }
  }

 private:
  FakeDutyCycleTimers& owner_;
};

platform::OsResult<std::unique_ptr<platform::WakeEvent>> FakeDutyCycleTimers::create_wake_event() {
  if (create_event_error) return code_error(*create_event_error);
  return std::unique_ptr<platform::WakeEvent>(std::make_unique<FakeWakeEvent>(*this));
}

platform::OsResult<std::unique_ptr<platform::DutyCycleTimer>> FakeDutyCycleTimers::create_timer() {
  std::lock_guard lock(mutex_);
  if (create_timer_error) return code_error(*create_timer_error);
  return std::unique_ptr<platform::DutyCycleTimer>(std::make_unique<FakeTimer>(*this));
}

void FakeDutyCycleTimers::fire() {
  std::lock_guard lock(mutex_);
  ++fires_;
  changed_.notify_all();
}

bool FakeDutyCycleTimers::wait_for_waits(int count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return record_.waits >= count; });
}

void FakeDutyCycleTimers::script_waits(std::vector<platform::TimerWait> results) {
  std::lock_guard lock(mutex_);
  scripted_.insert(scripted_.end(), results.begin(), results.end());
  changed_.notify_all();
}

FakeDutyCycleTimers::Record FakeDutyCycleTimers::record() {
  std::lock_guard lock(mutex_);
  Record copy = record_;
  copy.armed = armed_.has_value();
  return copy;
}

}  // namespace quellmark::testing
