/*
 * Builds tasks as lists of stored closures and carries their output back through the Inbox. Making
 * a task starts nothing; a Run's closure later gets a TaskSink, whose emit and poll post
 * deliveries with the mapper attached but not yet applied. post() queues and then wakes,
 * take_all() empties the queue in one swap, and close() ends both queueing and waking.
 */
#include "toolkit/task.h"

#include <exception>

#include "core/diagnostics_log.h"

namespace quellmark::toolkit {

void Inbox::post(Delivery delivery) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    entries_.push_back(std::move(delivery));
    pending_.store(true, std::memory_order_release);
  }
  // The queue's lock is released by now, so wake_ may call take_all(). It must not post to or
  // close this inbox, which would lock wake_mutex_ twice on one thread. close() can run between
  // the two locks, hence the null check.
  std::lock_guard lock(wake_mutex_);
  if (wake_) wake_();
}

bool Inbox::take_all(std::vector<Delivery>& into) {
  if (!pending_.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(mutex_);
  // Anything left in `into` would land in the queue as if posted.
  entries_.swap(into);
  pending_.store(false, std::memory_order_relaxed);
  return !into.empty();
}

void Inbox::close() {
  // Declared first so that it is destroyed last, after both locks are released: a dropped delivery
  // whose destructor posts here finds closed_ set and returns instead of deadlocking.
  std::vector<Delivery> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(entries_);
    pending_.store(false, std::memory_order_relaxed);
  }
  std::lock_guard lock(wake_mutex_);
  wake_ = nullptr;
}

void TaskSink::emit(AnyMessage message) const {
  inbox_->post(Inbox::Delivery{std::move(message), nullptr, mapper_});
}

void TaskSink::poll(std::function<void(std::vector<AnyMessage>&)> drain) const {
  inbox_->post(Inbox::Delivery{AnyMessage(), std::move(drain), mapper_});
}

Task Task::batch(std::vector<Task> tasks) {
  Task all;
  for (auto& t : tasks) {
    for (auto& a : t.actions_)
      all.actions_.push_back(std::move(a));
  }
  return all;
}

Task batch(std::vector<Task> tasks) { return Task::batch(std::move(tasks)); }

Task Task::done(AnyMessage message) {
  // Shared so that the closure can be copied while the message is moved out. All copies hold the
  // same message, so only the first start delivers it.
  auto shared = std::make_shared<AnyMessage>(std::move(message));
  return run([shared](TaskSink sink) { sink.emit(std::move(*shared)); });
}

Task Task::run(std::function<void(TaskSink)> start) {
  Task t;
  t.actions_.push_back(Action{Run{std::move(start)}, nullptr});
  return t;
}

Task Task::window(std::function<std::optional<AnyMessage>(WindowShell&)> act) {
  Task t;
  t.actions_.push_back(Action{WindowAction{std::move(act)}, nullptr});
  return t;
}

Task Task::widget(std::function<std::unique_ptr<CollectingOperation>()> make) {
  Task t;
  t.actions_.push_back(Action{WidgetAction{std::move(make)}, nullptr});
  return t;
}

Task Task::exit() {
  Task t;
  t.actions_.push_back(Action{Exit{}, nullptr});
  return t;
}

Task Task::map(std::function<AnyMessage(AnyMessage)> map) && {
  auto shared = std::make_shared<const std::function<AnyMessage(AnyMessage)>>(std::move(map));
  for (auto& a : actions_) {
    // The newest map runs last: a task mapped by f and then g delivers g(f(m)).
    if (!a.mapper) {
      a.mapper = shared;
    } else {
      auto inner = a.mapper;
      a.mapper = std::make_shared<const std::function<AnyMessage(AnyMessage)>>(
          [inner, shared](AnyMessage m) { return (*shared)((*inner)(std::move(m))); });
    }
  }
  return std::move(*this);
}

Task main_window_id() {
  return Task::window([](WindowShell& shell) -> std::optional<AnyMessage> {
    return AnyMessage(shell.main_window());
  });
}

Task with_native_window(WindowId id, std::function<AnyMessage(NativeWindow)> run) {
  return Task::window([id, run = std::move(run)](WindowShell& shell) {
    std::optional<AnyMessage> out;
    // The callback refers to `out` on this stack frame, so the shell must call it before
    // returning. If it is not called, `out` stays empty and the task has no output.
    shell.with_native_window(id, [&](NativeWindow w) { out = run(w); });
    return out;
  });
}

Task set_window_visible(WindowId id, bool visible) {
  return Task::window([id, visible](WindowShell& shell) -> std::optional<AnyMessage> {
    shell.set_visible(id, visible);
    return std::nullopt;
  });
}

Task minimize_window(WindowId id, bool minimized) {
  return Task::window([id, minimized](WindowShell& shell) -> std::optional<AnyMessage> {
    shell.minimize(id, minimized);
    return std::nullopt;
  });
}

Task exit_application() { return Task::exit(); }

Task scroll_to_task(WidgetId id, Vector offset) {
  return Task::widget([id, offset] { return scroll_to(id, offset); });
}
Task focus_task(WidgetId id) {
  return Task::widget([id] { return focus(id); });
}
Task focus_next_task() {
  return Task::widget([] { return focus_next(); });
}
Task focus_previous_task() {
  return Task::widget([] { return focus_previous(); });
}

namespace detail {

void report_job_fault(const std::string& thread_name) {
  try {
    // Rethrows the exception being handled to learn its type, so this must be called from within a
    // catch block; with no exception in flight, the bare throw would terminate the process.
    throw;
  } catch (const std::exception& e) {
    report_panic("exception in thread " + thread_name + ": " + e.what());
  } catch (...) {
    report_panic("exception of unknown type in thread " + thread_name);
  }
}

}  // namespace detail

}  // namespace quellmark::toolkit
