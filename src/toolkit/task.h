#pragma once

// Tasks: work the update asks for. Their outputs come back as messages on the interface thread,
// in the order they complete, and never inside the update that made them.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/result.h"
#include "core/thread_starter.h"
#include "toolkit/message.h"
#include "toolkit/operation.h"

namespace quellmark::toolkit {

using WindowId = std::uint64_t;

// The native window as an opaque handle; the back end knows what it is.
struct NativeWindow {
  void* handle = nullptr;
};

// The window operations tasks may ask of the back end.
class WindowShell {
 public:
  virtual ~WindowShell() = default;
  virtual WindowId main_window() const = 0;
  virtual void with_native_window(WindowId id, const std::function<void(NativeWindow)>& run) = 0;
  virtual void set_visible(WindowId id, bool visible) = 0;
  virtual void minimize(WindowId id, bool minimized) = 0;
};

// Where finished work lands, from any thread, until the interface thread takes it.
class Inbox {
 public:
  struct Delivery {
    AnyMessage message;
    // Set for streams: run on the interface thread to take what the stream holds.
    std::function<void(std::vector<AnyMessage>&)> drain;
    MessageMapper mapper;
  };

  explicit Inbox(std::function<void()> wake) : wake_(std::move(wake)) {}
  void post(Delivery delivery);
  // Moves what was posted into `into`, which must be empty; its storage is kept for the next
  // posts, so a steady stream of deliveries allocates nothing. False when nothing was waiting,
  // found without taking the lock.
  bool take_all(std::vector<Delivery>& into);
  bool empty() const { return !pending_.load(std::memory_order_acquire); }
  // After this, posts are dropped: the interface is gone.
  void close();

 private:
  std::mutex mutex_;
  std::vector<Delivery> entries_;
  // Whether entries_ holds anything; set before the wake, so a take that misses a post is
  // followed by another.
  std::atomic<bool> pending_{false};
  bool closed_ = false;
  // Held while waking, so close() returns only once no thread can still call wake_.
  std::mutex wake_mutex_;
  std::function<void()> wake_;
};

// Handed to a task's work; copies may go to other threads.
class TaskSink {
 public:
  TaskSink(std::shared_ptr<Inbox> inbox, MessageMapper mapper)
      : inbox_(std::move(inbox)), mapper_(std::move(mapper)) {}
  void emit(AnyMessage message) const;
  // Asks the interface thread to run `drain`, which appends what is ready to its argument.
  void poll(std::function<void(std::vector<AnyMessage>&)> drain) const;

 private:
  std::shared_ptr<Inbox> inbox_;
  MessageMapper mapper_;
};

class Task {
 public:
  struct Run {
    std::function<void(TaskSink)> start;
  };
  struct WindowAction {
    std::function<std::optional<AnyMessage>(WindowShell&)> act;
  };
  struct WidgetAction {
    std::function<std::unique_ptr<CollectingOperation>()> make;
  };
  struct Exit {};
  struct Action {
    std::variant<Run, WindowAction, WidgetAction, Exit> kind;
    MessageMapper mapper;  // null: outputs pass unchanged
  };

  Task() = default;
  static Task none() { return Task(); }
  static Task batch(std::vector<Task> tasks);
  // A task that is already complete with this output.
  static Task done(AnyMessage message);
  // Starts `start` on the interface thread when the runtime takes the task; the work answers
  // through the sink, from whatever thread it runs on.
  static Task run(std::function<void(TaskSink)> start);
  static Task window(std::function<std::optional<AnyMessage>(WindowShell&)> act);
  static Task widget(std::function<std::unique_ptr<CollectingOperation>()> make);
  static Task exit();

  Task map(std::function<AnyMessage(AnyMessage)> map) &&;
  template <class From, class F>
  Task map(F f) && {
    return std::move(*this).map(
        [f = std::move(f)](AnyMessage m) -> AnyMessage { return AnyMessage(f(m.take<From>())); });
  }

  bool is_none() const { return actions_.empty(); }
  std::vector<Action>& actions() { return actions_; }

 private:
  std::vector<Action> actions_;
};

Task batch(std::vector<Task> tasks);

// Window tasks.
Task main_window_id();  // output: WindowId
// Runs `run` with the native window on the interface thread; its result is the output.
Task with_native_window(WindowId id, std::function<AnyMessage(NativeWindow)> run);
Task set_window_visible(WindowId id, bool visible);
Task minimize_window(WindowId id, bool minimized);
Task exit_application();

// Widget tasks.
Task scroll_to_task(WidgetId id, Vector offset);
Task focus_task(WidgetId id);
Task focus_next_task();
Task focus_previous_task();

// Runs `job` on a new, detached thread of the given name. The output is the job's value, or the
// error text of a thread that could not start, or "oneshot canceled" when the job faulted (after
// a PANIC record of the fault). The job owns its inputs and may be move-only; its output type T
// gives Result<T, std::string>. `threads` starts the thread with `stack_reservation` bytes of
// stack reserved (0: the system's default).
template <class F>
Task perform_on_thread(ThreadStarter& threads, std::string thread_name,
                       std::size_t stack_reservation, F job);

}  // namespace quellmark::toolkit

#include "toolkit/channel.h"  // perform_on_thread is built on the one-shot channel

namespace quellmark::toolkit {

namespace detail {
// Writes the PANIC record of the job fault being handled.
void report_job_fault(const std::string& thread_name);
}  // namespace detail

template <class F>
Task perform_on_thread(ThreadStarter& threads, std::string thread_name,
                       std::size_t stack_reservation, F job) {
  using T = std::invoke_result_t<F&>;
  auto [sender, receiver] = oneshot<T>();
  auto shared_sender = std::make_shared<OneshotSender<T>>(std::move(sender));
  auto shared_job = std::make_shared<F>(std::move(job));
  auto failure = threads.start_detached(
      thread_name, stack_reservation, [shared_sender, shared_job, thread_name] {
        OneshotSender<T> out = std::move(*shared_sender);
        try {
          out.send((*shared_job)());
        } catch (...) {
          // Recorded before `out` goes, which cancels the channel.
          detail::report_job_fault(thread_name);
        }
      });
  if (failure) {
    return Task::done(AnyMessage(Result<T, std::string>(err(*failure))));
  }
  return std::move(receiver).into_task();
}

}  // namespace quellmark::toolkit
