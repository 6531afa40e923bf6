#pragma once

// The interface's seams, simulated: threads that can be refused, an HTTPS client that answers
// a given body, the shell's dialogs and launchers as recorded calls, the main window's show
// calls, the effective power mode, memory status, the local time zone and a dashboard sampler.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/https_client.h"
#include "platform/local_time.h"
#include "platform/power_mode.h"
#include "platform/session_objects.h"
#include "platform/shell.h"
#include "platform/thread.h"
#include "platform/window_control.h"
#include "ui/tasks/dashboard.h"

namespace quellmark::testing {

// Runs each body on a thread it joins when it goes (or on join()).
class FakeThreadStarter final : public platform::ThreadStarter {
 public:
  struct Start {
    std::string name;
    std::size_t stack_reservation;
  };
  ~FakeThreadStarter() override {
    release();
    join();
  }
  std::optional<std::string> start_detached(std::string_view name, std::size_t stack_reservation,
                                            std::function<void()> body) override;
  void join();
  std::vector<Start> starts();
  // Set: every later start is refused with this text.
  void refuse(std::optional<std::string> text);
  // Later starts of threads of this name are refused with the text.
  void refuse_name(std::string name, std::string text);
  // While held, started threads wait before running their work, so a test can look at the state
  // a job leaves before its answer can arrive.
  void hold();
  void release();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::optional<std::string> refusal_;
  std::map<std::string, std::string> refused_names_;
  std::vector<Start> starts_;
  std::vector<std::thread> threads_;
};

class FakeHttpsClient final : public platform::HttpsClient {
 public:
  Result<std::unique_ptr<platform::HttpsResponse>> get(const platform::HttpsRequest& request) override;

  std::vector<platform::HttpsRequest> requests;
  std::optional<std::string> connect_failure;
  std::string body;
  // The body breaks off with this failure after `body` was read.
  std::optional<std::string> read_failure;
};

class FakeShellServices final : public platform::ShellServices {
 public:
  std::optional<std::string> show_file_dialog(const platform::FileDialogRequest& request) override;
  Result<std::optional<std::uint32_t>, std::uint32_t> choose_color(
      void* owner, std::uint32_t initial, platform::CustomColorSlots& slots) override;
  bool is_file(std::string_view path) override;
  platform::PropertiesResult show_file_properties(std::string_view path) override;
  Result<void, platform::ExplorerFailure> start_explorer(std::string_view argument) override;
  Result<void, std::int64_t> open_url(std::string_view url) override;

  std::mutex mutex;
  std::vector<platform::FileDialogRequest> dialogs;
  std::optional<std::string> dialog_answer;
  struct ColorCall {
    void* owner;
    std::uint32_t initial;
    platform::CustomColorSlots slots;
  };
  std::vector<ColorCall> color_calls;
  Result<std::optional<std::uint32_t>, std::uint32_t> color_answer = std::optional<std::uint32_t>();
  std::vector<std::string> files;  // paths that name files
  std::vector<std::string> properties_shown;
  platform::PropertiesResult properties_answer;
  std::vector<std::string> explorer_arguments;
  std::optional<platform::ExplorerFailure> explorer_failure;
  std::vector<std::string> opened_urls;
  std::optional<std::int64_t> open_failure;
};

class FakeWindowControl final : public platform::WindowControl {
 public:
  bool is_minimized(void* window) override;
  void show(void* window, platform::ShowCommand command) override;
  void bring_to_foreground(void* window) override;
  std::vector<std::string> calls();

  std::atomic<bool> minimized{false};

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class FakeEffectivePowerModes final : public platform::EffectivePowerModes {
 public:
  platform::OsResult<std::unique_ptr<platform::PowerModeRegistration>> register_for(
      platform::PowerModeCell* cell) override;

  std::optional<std::int32_t> refusal;
  std::int32_t unregister_result = 0;
  platform::PowerModeCell* cell = nullptr;
  int unregistered = 0;
};

class FakeLocalTime final : public platform::LocalTime {
 public:
  std::chrono::seconds utc_offset(WallTime at) const override {
    return zone ? zone->utc_offset_at(at) : offset;
  }
  std::chrono::seconds offset{0};
  // A zone whose offsets change (daylight saving) in place of the fixed offset.
  const platform::LocalTimeZone* zone = nullptr;
};

// Plays the dashboard thread: each request is answered on the fake's own thread, in order, with
// a sample whose memory_used_bytes counts the requests; answers wait while held. The handle that
// owns the far ends joins the thread, so the fake must outlive it.
class FakeDashboard {
 public:
  MetricsSamplerStart starter() {
    return [this] { return start(); };
  }
  MetricsSampler start();

  void hold();
  void release();
  // The next request ends the thread without an answer, as a fault in a sample would.
  void end_at_next_request() { end_next_ = true; }

  std::atomic<std::uint64_t> requests{0};
  std::atomic<int> starts{0};
  // Set: start() fails as std::thread does when no thread can be created.
  std::optional<std::errc> refusal;

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool held_ = false;
  std::atomic<bool> end_next_{false};
};

// An event another thread waits on: each signal wakes one wait, close() ends them all.
class ThreadEvent final : public platform::NamedEvent {
 public:
  platform::EventWait wait(std::chrono::milliseconds timeout) override;
  platform::EventWait wait_forever() override;
  void signal();
  void close();

 private:
  platform::EventWait wait_until(std::optional<std::chrono::steady_clock::time_point> until);
  std::mutex mutex_;
  std::condition_variable changed_;
  int signals_ = 0;
  bool closed_ = false;
};

}  // namespace quellmark::testing
