#pragma once

// An unbounded channel between threads: any number of senders, one receiver. A receive blocks
// until a message arrives or the channel closes; it closes when every sender is gone, when the
// receiver is gone, or when either side closes it. Sending never blocks.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quellmark {

namespace detail {
template <class T>
struct ChannelCore {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_gone = false;
  bool closed = false;

  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    arrived.notify_all();
  }
};
}  // namespace detail

template <class T>
class ChannelSender {
 public:
  ChannelSender() = default;
  explicit ChannelSender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
    attach();
  }
  ChannelSender(const ChannelSender& other) : core_(other.core_) { attach(); }
  ChannelSender& operator=(const ChannelSender& other) {
    if (this != &other) {
      detach();
      core_ = other.core_;
      attach();
    }
    return *this;
  }
  ChannelSender(ChannelSender&& other) noexcept : core_(std::move(other.core_)) {}
  ChannelSender& operator=(ChannelSender&& other) noexcept {
    if (this != &other) {
      detach();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~ChannelSender() { detach(); }

  // False when nobody will receive it (the receiver is gone or the channel closed); the value is
  // then dropped.
  bool send(T value) {
    if (!core_) return false;
    {
      std::lock_guard lock(core_->mutex);
      if (core_->closed || core_->receiver_gone) return false;
      core_->queue.push_back(std::move(value));
    }
    core_->arrived.notify_one();
    return true;
  }

  // Closes the channel for every sender; the receiver still gets what was queued.
  void close() {
    if (core_) core_->close();
  }

 private:
  void attach() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
  void detach() {
    auto core = std::move(core_);
    if (!core) return;
    bool last = false;
    {
      std::lock_guard lock(core->mutex);
      last = --core->senders == 0;
    }
    if (last) core->close();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class ChannelReceiver {
 public:
  ChannelReceiver() = default;
  explicit ChannelReceiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    if (this != &other) {
      leave();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ~ChannelReceiver() { leave(); }

  // The next message, or none once the channel is closed and empty.
  std::optional<T> receive() {
    if (!core_) return std::nullopt;
    std::unique_lock lock(core_->mutex);
    core_->arrived.wait(lock, [this] { return !core_->queue.empty() || core_->closed; });
    if (core_->queue.empty()) return std::nullopt;
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    return value;
  }

  void close() {
    if (core_) core_->close();
  }

 private:
  void leave() {
    auto core = std::move(core_);
    if (!core) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(core->mutex);
      core->receiver_gone = true;
      core->closed = true;
      dropped.swap(core->queue);
    }
    core->arrived.notify_all();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  return {ChannelSender<T>(core), ChannelReceiver<T>(core)};
}

}  // namespace quellmark
