#pragma once

// Runs a toolkit application without a window: a fake window shell, the recording renderer, a
// fixed text measurer and a hand-driven clock, with helpers to script events and frames.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/toolkit/harness.h"
#include "toolkit/runtime.h"

namespace quellmark::toolkit::testing {

class HeadlessWindow final : public WindowShell {
 public:
  WindowId main_window() const override { return 42; }
  void with_native_window(WindowId id, const std::function<void(NativeWindow)>& run) override;
  void set_visible(WindowId id, bool visible) override;
  void minimize(WindowId id, bool minimized) override;
  std::vector<std::string> calls;
  int native_handle = 0;  // its address stands in for the native window
};

class Headless {
 public:
  explicit Headless(std::unique_ptr<Application> app, Size window = {800, 600});
  ~Headless();

  Runtime& runtime() { return *runtime_; }
  // Queues the events and processes them.
  void send(std::vector<Event> events);
  void process() { runtime_->process(); }
  // Moves the clock on and processes what became due.
  void advance(std::chrono::nanoseconds by);
  // Draws a frame when one is due; says whether it did.
  bool frame();
  // Processes until `done` holds, waiting for wake-ups from worker threads; false on timeout.
  bool process_until(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

  HeadlessWindow window;
  FixedTextMeasurer text;
  ManualClock clock;
  RecordingRenderer renderer;
  std::atomic<int> wakes{0};

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace quellmark::toolkit::testing
