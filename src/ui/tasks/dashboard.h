#pragma once

// The home page's metrics come from the "quellmark-dashboard" thread, which owns the sampling
// state and takes one sample per request. A sample job makes one request-and-reply exchange with
// it under the handle's lock, so every reply reaches the job whose request made it.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/result.h"
#include "platform/thread.h"

namespace quellmark {

inline constexpr std::string_view kDashboardThreadName = "quellmark-dashboard";

// What the dashboard thread answers with; the interface only carries it to the home page.
struct DashboardSample {
  std::uint64_t sequence = 0;  // counts the samples this sampler has taken
  friend bool operator==(const DashboardSample&, const DashboardSample&) = default;
};

// Takes samples on the dashboard thread, one at a time.
class MetricsSampler {
 public:
  virtual ~MetricsSampler() = default;
  virtual DashboardSample take_sample() = 0;
};

// An unbounded first-in-first-out channel between threads whose receive waits; it reports closed
// once every sender (or the receiver) is gone.
template <class T>
class BlockingChannel {
 public:
  bool send(T value) {
    {
      std::lock_guard lock(mutex_);
      if (receiver_gone_) return false;
      items_.push_back(std::move(value));
    }
    ready_.notify_one();
    return true;
  }
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !items_.empty() || senders_ == 0; });
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }
  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }
  void drop_sender() {
    {
      std::lock_guard lock(mutex_);
      --senders_;
    }
    ready_.notify_all();
  }
  void drop_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    items_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  int senders_ = 0;
  bool receiver_gone_ = false;
};

// The two channels' ends one side holds; dropping them tells the other side.
struct DashboardLink {
  std::shared_ptr<BlockingChannel<std::monostate>> requests;  // this side sends
  std::shared_ptr<BlockingChannel<DashboardSample>> replies;  // this side receives
  DashboardLink(std::shared_ptr<BlockingChannel<std::monostate>> to_thread,
                std::shared_ptr<BlockingChannel<DashboardSample>> from_thread);
  ~DashboardLink();
  DashboardLink(const DashboardLink&) = delete;
  DashboardLink& operator=(const DashboardLink&) = delete;
};

// The interface's side of the dashboard thread, or why the thread never started.
class DashboardHandle {
 public:
  explicit DashboardHandle(std::unique_ptr<DashboardLink> link) : state_(std::move(link)) {}
  explicit DashboardHandle(std::string start_failure) : state_(std::move(start_failure)) {}

  // One exchange: the sample, or "poisoned lock: another task failed inside", the start failure,
  // "sending on a closed channel" or "receiving on a closed channel".
  Result<DashboardSample, std::string> request_sample();

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  std::variant<std::unique_ptr<DashboardLink>, std::string> state_;
};

// Starts the dashboard thread over `sampler` (which must outlive it); the handle holds the
// failure text when the thread cannot be created. The thread ends when the handle is gone.
std::shared_ptr<DashboardHandle> start_dashboard_thread(platform::ThreadStarter& threads,
                                                        std::shared_ptr<MetricsSampler> sampler);

// The dashboard sample job.
Result<DashboardSample, std::string> request_dashboard_sample(
    std::shared_ptr<DashboardHandle> handle);

}  // namespace quellmark
