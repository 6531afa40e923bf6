#pragma once

// The two message-loop threads, simulated: each start runs a real thread that waits for posted
// notifications until its handle is destroyed, so callbacks run on their own thread as they would
// under Windows. Tests script how a start ends and post notifications to the running threads.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/message_loops.h"

namespace quellmark::testing {

class FakeMessageLoopThreads final : public platform::MessageLoopThreads {
 public:
  enum class Outcome { Run, ReportFailure, EndWithoutReport };

  FakeMessageLoopThreads();
  ~FakeMessageLoopThreads() override;

  platform::MessageLoopStart start_windows_event_watcher(
      std::shared_ptr<const platform::WindowsEventCallback> callback) override;
  platform::MessageLoopStart start_input_hooks(
      bool keyboard, bool mouse, std::shared_ptr<const platform::RawInputCallback> callback) override;

  // Runs the callback of the running thread on that thread and waits until it returned; false
  // when no such thread runs.
  bool post_windows_event(platform::WindowsEventKind kind);
  bool post_input(const platform::RawInputEvent& event);

  bool watcher_running();
  bool hooks_running();
  // Handles destroyed so far (WM_QUIT posted and the thread joined).
  int watcher_stops() const;
  int hook_stops() const;

  struct HookStart {
    bool keyboard = false;
    bool mouse = false;
  };

  Outcome watcher_outcome = Outcome::Run;
  // A requested hook that fails makes the thread report its text (keyboard first, as Windows
  // installs them in that order).
  bool keyboard_hook_fails = false;
  bool mouse_hook_fails = false;
  bool hooks_end_without_report = false;

  int watcher_starts = 0;
  std::vector<HookStart> hook_starts;

  class Loop;
  struct Registry;

 private:
  std::shared_ptr<Registry> registry_;
};

}  // namespace quellmark::testing
