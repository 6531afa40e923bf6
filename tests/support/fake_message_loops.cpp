#include "support/fake_message_loops.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <thread>

namespace quellmark::testing {

using platform::MessageLoopStart;
using platform::MessageLoopStartFailure;

// A thread that runs posted tasks in order until it is told to quit; what was posted before the
// quit still runs.
class FakeMessageLoopThreads::Loop {
 public:
  explicit Loop(std::uint32_t id) : id_(id), thread_([this] { run(); }) {}
  ~Loop() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  std::uint32_t id() const { return id_; }

  std::future<void> post(std::function<void()> task) {
    std::packaged_task<void()> packaged(std::move(task));
    std::future<void> done = packaged.get_future();
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(packaged));
    }
    changed_.notify_all();
    return done;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      std::packaged_task<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::uint32_t id_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::packaged_task<void()>> tasks_;
  bool quit_ = false;
  std::thread thread_;
};

struct FakeMessageLoopThreads::Registry {
  std::mutex mutex;
  Loop* watcher = nullptr;
  Loop* hooks = nullptr;
  int watcher_stops = 0;
  int hook_stops = 0;
  std::uint32_t next_id = 9000;
  std::shared_ptr<const platform::WindowsEventCallback> event_callback;
  std::shared_ptr<const platform::RawInputCallback> input_callback;
};

namespace {

using Registry = FakeMessageLoopThreads::Registry;
using Loop = FakeMessageLoopThreads::Loop;

class FakeHandle final : public platform::MessageLoopThread {
 public:
  FakeHandle(std::shared_ptr<Registry> registry, bool watcher, std::unique_ptr<Loop> loop)
      : registry_(std::move(registry)), watcher_(watcher), loop_(std::move(loop)) {}
  ~FakeHandle() override {
    {
      std::lock_guard lock(registry_->mutex);
      (watcher_ ? registry_->watcher : registry_->hooks) = nullptr;
      if (watcher_) {
        registry_->event_callback.reset();
      } else {
        registry_->input_callback.reset();
      }
    }
    loop_.reset();
    std::lock_guard lock(registry_->mutex);
    ++(watcher_ ? registry_->watcher_stops : registry_->hook_stops);
  }
  std::uint32_t thread_id() const override { return loop_->id(); }

 private:
  std::shared_ptr<Registry> registry_;
  bool watcher_;
  std::unique_ptr<Loop> loop_;
};

MessageLoopStart reported(std::string_view text) {
  return Err<MessageLoopStartFailure>{MessageLoopStartFailure{true, std::string(text)}};
}

MessageLoopStart no_report() {
  return Err<MessageLoopStartFailure>{
      MessageLoopStartFailure{false, "the thread ended before it reported its start"}};
}

}  // namespace

FakeMessageLoopThreads::FakeMessageLoopThreads() : registry_(std::make_shared<Registry>()) {}
FakeMessageLoopThreads::~FakeMessageLoopThreads() = default;

MessageLoopStart FakeMessageLoopThreads::start_windows_event_watcher(
    std::shared_ptr<const platform::WindowsEventCallback> callback) {
  ++watcher_starts;
  if (watcher_outcome == Outcome::ReportFailure)
    return reported(platform::kWindowsEventSourcesFailure);
  if (watcher_outcome == Outcome::EndWithoutReport) return no_report();
  std::lock_guard lock(registry_->mutex);
  auto loop = std::make_unique<Loop>(registry_->next_id++);
  registry_->watcher = loop.get();
  registry_->event_callback = std::move(callback);
  return std::unique_ptr<platform::MessageLoopThread>(
      std::make_unique<FakeHandle>(registry_, true, std::move(loop)));
}

MessageLoopStart FakeMessageLoopThreads::start_input_hooks(
    bool keyboard, bool mouse, std::shared_ptr<const platform::RawInputCallback> callback) {
  hook_starts.push_back({keyboard, mouse});
  if (keyboard && keyboard_hook_fails) return reported(platform::kKeyboardHookFailure);
  if (mouse && mouse_hook_fails) return reported(platform::kMouseHookFailure);
  if (hooks_end_without_report) return no_report();
  std::lock_guard lock(registry_->mutex);
  auto loop = std::make_unique<Loop>(registry_->next_id++);
  registry_->hooks = loop.get();
  registry_->input_callback = std::move(callback);
  return std::unique_ptr<platform::MessageLoopThread>(
      std::make_unique<FakeHandle>(registry_, false, std::move(loop)));
}

bool FakeMessageLoopThreads::post_windows_event(platform::WindowsEventKind kind) {
  std::future<void> done;
  {
    std::lock_guard lock(registry_->mutex);
    if (!registry_->watcher) return false;
    auto callback = registry_->event_callback;
    done = registry_->watcher->post([callback, kind] {
      platform::run_guarded_callback(platform::kWindowsEventCallbackFault,
                                     [&] { (*callback)(kind); });
    });
  }
  done.wait();
  return true;
}

bool FakeMessageLoopThreads::post_input(const platform::RawInputEvent& event) {
  std::future<void> done;
  {
    std::lock_guard lock(registry_->mutex);
    if (!registry_->hooks) return false;
    auto callback = registry_->input_callback;
    done = registry_->hooks->post([callback, event] {
      platform::run_guarded_callback(platform::kInputHookCallbackFault,
                                     [&] { (*callback)(event); });
    });
  }
  done.wait();
  return true;
}

bool FakeMessageLoopThreads::watcher_running() {
  std::lock_guard lock(registry_->mutex);
  return registry_->watcher != nullptr;
}

bool FakeMessageLoopThreads::hooks_running() {
  std::lock_guard lock(registry_->mutex);
  return registry_->hooks != nullptr;
}

int FakeMessageLoopThreads::watcher_stops() const {
  std::lock_guard lock(registry_->mutex);
  return registry_->watcher_stops;
}

int FakeMessageLoopThreads::hook_stops() const {
  std::lock_guard lock(registry_->mutex);
  return registry_->hook_stops;
}

}  // namespace quellmark::testing
