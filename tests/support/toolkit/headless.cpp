/*
 * Drives a Runtime against a logging fake window and a clock moved by hand. The constructor boots
 * the runtime before opening its window; afterwards events, clock steps and drawn frames are each
 * followed by a process pass. The runtime's wake callback raises the counter that process_until
 * waits on.
 */
#include "support/toolkit/headless.h"

namespace quellmark::toolkit::testing {

void HeadlessWindow::with_native_window(WindowId id, const std::function<void(NativeWindow)>& run) {
  calls.push_back("native " + std::to_string(id));
  run(NativeWindow{&native_handle});
}

void HeadlessWindow::set_visible(WindowId id, bool visible) {
  calls.push_back((visible ? "show " : "hide ") + std::to_string(id));
}

void HeadlessWindow::minimize(WindowId id, bool minimized) {
  calls.push_back((minimized ? "minimize " : "restore ") + std::to_string(id));
}

Headless::Headless(std::unique_ptr<Application> app, Size size) {
  runtime_ = std::make_unique<Runtime>(std::move(app), window, text, clock, [this] {
    std::lock_guard lock(mutex_);
    ++wakes;
    woken_.notify_all();
  });
  runtime_->boot();
  runtime_->window_opened(size);
}

// The wake callback uses mutex_ and woken_, so the runtime goes while both still exist.
Headless::~Headless() { runtime_.reset(); }

void Headless::send(std::vector<Event> events) {
  for (auto& e : events)
    runtime_->queue_event(std::move(e));
  runtime_->process();
}

void Headless::advance(std::chrono::nanoseconds by) {
  clock.advance(by);
  runtime_->process();
}

bool Headless::frame() {
  if (!runtime_->needs_frame()) return false;
  runtime_->frame(renderer);
  runtime_->process();
  return true;
}

bool Headless::process_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Read before processing, so a wake that lands during process() or done() ends the wait below
    // at once instead of being missed.
    int seen = wakes.load();
    runtime_->process();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (!woken_.wait_until(lock, deadline, [&] { return wakes.load() != seen; })) return done();
  }
}

}  // namespace quellmark::toolkit::testing
