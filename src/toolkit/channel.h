#pragma once

// Channels between worker threads and the interface: a one-shot channel for one value and a
// bounded channel whose receiving end becomes a stream of messages.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/result.h"
#include "toolkit/task.h"

namespace quellmark::toolkit {

inline constexpr const char* kOneshotCanceled = "oneshot canceled";

namespace detail {
template <class T>
struct OneshotCore {
  std::mutex mutex;
  std::optional<T> value;
  bool closed = false;  // sent, or the sender went away
  bool receiver_gone = false;
  std::function<void(std::optional<T>)> on_complete;

  void complete(std::optional<T> v) {
    std::function<void(std::optional<T>)> callback;
    {
      std::lock_guard lock(mutex);
      if (closed) return;
      closed = true;
      if (!on_complete) {
        value = std::move(v);
        return;
      }
      callback = std::move(on_complete);
    }
    callback(std::move(v));
  }
};
}  // namespace detail

template <class T>
class OneshotSender {
 public:
  explicit OneshotSender(std::shared_ptr<detail::OneshotCore<T>> core) : core_(std::move(core)) {}
  OneshotSender(OneshotSender&&) = default;
  OneshotSender& operator=(OneshotSender&& other) {
    cancel();
    core_ = std::move(other.core_);
    return *this;
  }
  ~OneshotSender() { cancel(); }

  // False when the receiving side is gone; the value is then dropped here, on this thread.
  bool send(T value) {
    auto core = std::move(core_);
    if (!core) return false;
    {
      std::lock_guard lock(core->mutex);
      if (core->receiver_gone) {
        core->closed = true;
        return false;
      }
    }
    core->complete(std::move(value));
    return true;
  }

 private:
  void cancel() {
    if (auto core = std::move(core_)) core->complete(std::nullopt);
  }
  std::shared_ptr<detail::OneshotCore<T>> core_;
};

template <class T>
class OneshotReceiver {
 public:
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotCore<T>> core) : core_(std::move(core)) {}
  OneshotReceiver(OneshotReceiver&&) = default;
  OneshotReceiver& operator=(OneshotReceiver&&) = default;
  ~OneshotReceiver() {
    if (core_) {
      std::lock_guard lock(core_->mutex);
      core_->receiver_gone = true;
    }
  }

  // A task whose one output is Result<T, std::string>: the value, or "oneshot canceled". A task
  // dropped before it ran counts as a receiver gone, so a later send fails.
  Task into_task() && {
    struct Watch {
      std::shared_ptr<detail::OneshotCore<T>> core;
      bool started = false;
      ~Watch() {
        if (started || !core) return;
        std::lock_guard lock(core->mutex);
        core->receiver_gone = true;
      }
    };
    auto watch = std::make_shared<Watch>();
    watch->core = std::move(core_);
    return Task::run([watch](TaskSink sink) {
      watch->started = true;
      auto& core = watch->core;
      auto deliver = [sink](std::optional<T> v) {
        if (v) {
          sink.emit(AnyMessage(Result<T, std::string>(std::move(*v))));
        } else {
          sink.emit(AnyMessage(Result<T, std::string>(err(std::string(kOneshotCanceled)))));
        }
      };
      std::optional<std::optional<T>> ready;
      {
        std::lock_guard lock(core->mutex);
        if (core->closed) {
          ready.emplace(std::move(core->value));
        } else {
          core->on_complete = deliver;
        }
      }
      if (ready) deliver(std::move(*ready));
    });
  }

 private:
  std::shared_ptr<detail::OneshotCore<T>> core_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto core = std::make_shared<detail::OneshotCore<T>>();
  return {OneshotSender<T>(core), OneshotReceiver<T>(core)};
}

namespace detail {
template <class T>
struct ChannelCore {
  std::mutex mutex;
  std::deque<T> items;
  std::size_t capacity = 0;
  std::size_t senders = 0;
  bool receiver_gone = false;
  std::function<void()> notify;  // set once the stream runs
};
}  // namespace detail

// Bounded: it holds `capacity` values plus one per sender, like a channel whose every sender
// may park one value. Offers beyond that are refused, never waited for.
template <class T>
class ChannelSender {
 public:
  explicit ChannelSender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
  ChannelSender(const ChannelSender& other) : ChannelSender(other.core_) {}
  ChannelSender& operator=(const ChannelSender&) = delete;
  ~ChannelSender() {
    std::function<void()> notify;
    {
      std::lock_guard lock(core_->mutex);
      // The last sender hands the stream its final poll; that also breaks the cycle between
      // the channel and the stream's callback.
      if (--core_->senders == 0) {
        notify = std::move(core_->notify);
        core_->notify = nullptr;
      }
    }
    if (notify) notify();
  }

  // False when the channel is full or nobody receives; the value is dropped.
  bool try_send(T value) {
    std::function<void()> notify;
    {
      std::lock_guard lock(core_->mutex);
      if (core_->receiver_gone || core_->items.size() >= core_->capacity + core_->senders) {
        return false;
      }
      core_->items.push_back(std::move(value));
      notify = core_->notify;
    }
    if (notify) notify();
    return true;
  }

 private:
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class ChannelReceiver {
 public:
  explicit ChannelReceiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  ChannelReceiver(ChannelReceiver&&) = default;
  ~ChannelReceiver() {
    if (core_) {
      std::lock_guard lock(core_->mutex);
      core_->receiver_gone = true;
      core_->items.clear();
    }
  }

  std::optional<T> try_recv() {
    std::lock_guard lock(core_->mutex);
    if (core_->items.empty()) return std::nullopt;
    T v = std::move(core_->items.front());
    core_->items.pop_front();
    return v;
  }

  // A stream: one output per value, made by `to_message` on the interface thread; it ends once
  // every sender is gone and nothing is left.
  template <class F>
  Task into_stream(F to_message) && {
    auto core = std::move(core_);
    return Task::run([core, to_message = std::move(to_message)](TaskSink sink) {
      auto drain = [core, to_message](std::vector<AnyMessage>& out) {
        for (;;) {
          std::optional<T> v;
          {
            std::lock_guard lock(core->mutex);
            if (core->items.empty()) {
              if (core->senders == 0) {
                core->receiver_gone = true;  // ended: later offers are refused
                core->notify = nullptr;
              }
              return;
            }
            v.emplace(std::move(core->items.front()));
            core->items.pop_front();
          }
          out.push_back(AnyMessage(to_message(std::move(*v))));
        }
      };
      bool pending;
      {
        std::lock_guard lock(core->mutex);
        core->notify = [sink, drain] { sink.poll(drain); };
        pending = !core->items.empty() || core->senders == 0;
      }
      if (pending) sink.poll(drain);
    });
  }

 private:
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> bounded_channel(std::size_t capacity) {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  core->capacity = capacity;
  ChannelSender<T> sender(core);
  return {std::move(sender), ChannelReceiver<T>(core)};
}

}  // namespace quellmark::toolkit
