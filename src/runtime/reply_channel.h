#pragma once

// A channel for exactly one message between two threads: the runner answers each queued command
// on one, and an interface thread waits for the answer. Sending never blocks; a send to a
// receiver that is gone drops the value on the sending thread. A sender dropped without sending
// closes the channel, so the waiter never hangs.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quellmark {

namespace detail {
template <class T>
struct OneShotCore {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool closed = false;  // sent, or the sender went away
  bool receiver_gone = false;
};
}  // namespace detail

template <class T>
class OneShotSender {
 public:
  OneShotSender() = default;
  explicit OneShotSender(std::shared_ptr<detail::OneShotCore<T>> core) : core_(std::move(core)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      close();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  ~OneShotSender() { close(); }

  // Delivers the value once. False when it was dropped: the receiver is gone, or this sender has
  // already sent (or never had a channel).
  bool send(T value) {
    auto core = std::move(core_);
    if (!core) return false;
    {
      std::lock_guard lock(core->mutex);
      core->closed = true;
      if (core->receiver_gone) return false;  // `value` is dropped here, outside the lock
      core->value.emplace(std::move(value));
    }
    core->ready.notify_all();
    return true;
  }

  // Whether a send could still reach someone.
  bool connected() const {
    if (!core_) return false;
    std::lock_guard lock(core_->mutex);
    return !core_->receiver_gone;
  }

 private:
  void close() {
    auto core = std::move(core_);
    if (!core) return;
    {
      std::lock_guard lock(core->mutex);
      core->closed = true;
    }
    core->ready.notify_all();
  }

  std::shared_ptr<detail::OneShotCore<T>> core_;
};

template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver() = default;
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotCore<T>> core) : core_(std::move(core)) {}
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
    if (this != &other) {
      leave();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  OneShotReceiver(const OneShotReceiver&) = delete;
  OneShotReceiver& operator=(const OneShotReceiver&) = delete;
  ~OneShotReceiver() { leave(); }

  // Waits for the message: the value, or none when the channel closed without one (or it was
  // already taken).
  std::optional<T> receive() {
    if (!core_) return std::nullopt;
    std::unique_lock lock(core_->mutex);
    core_->ready.wait(lock, [this] { return core_->closed; });
    return take_locked();
  }

  // As receive, but gives up at `timeout`. `timed_out` tells a time-out from a closed channel.
  std::optional<T> receive_for(std::chrono::milliseconds timeout, bool& timed_out) {
    timed_out = false;
    if (!core_) return std::nullopt;
    std::unique_lock lock(core_->mutex);
    if (!core_->ready.wait_for(lock, timeout, [this] { return core_->closed; })) {
      timed_out = true;
      return std::nullopt;
    }
    return take_locked();
  }

 private:
  std::optional<T> take_locked() {
    std::optional<T> out = std::move(core_->value);
    core_->value.reset();
    return out;
  }

  void leave() {
    auto core = std::move(core_);
    if (!core) return;
    std::lock_guard lock(core->mutex);
    core->receiver_gone = true;
    // An answer nobody read: the sender has let go of the channel, so nothing waits on this.
    core->value.reset();
  }

  std::shared_ptr<detail::OneShotCore<T>> core_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto core = std::make_shared<detail::OneShotCore<T>>();
  return {OneShotSender<T>(core), OneShotReceiver<T>(core)};
}

}  // namespace quellmark
