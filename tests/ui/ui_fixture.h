#pragma once

// The interface on the simulated machine: the real application in the headless harness, a real
// automation runtime over the fake processes, a settings store over in-memory persistence, and
// every interface seam faked. Messages are sent as the interface's own and handled by the runtime
// with everything they start.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "recovery/self_power.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_activity.h"
#include "support/fake_own_process_power.h"
#include "support/fake_platform.h"
#include "support/fake_power_api.h"
#include "support/fake_registry.h"
#include "support/fake_settings_store.h"
#include "support/fake_tray_shell.h"
#include "support/fake_ui_platform.h"
#include "support/toolkit/headless.h"
#include "toolkit/runtime.h"
#include "ui/app/app.h"

namespace quellmark::testing {

struct UiOptions {
  Settings settings = default_settings();
  std::optional<std::string> load_error;
  std::vector<std::string> startup_notices;
  bool with_restore_event = false;
  bool with_watchdog_guard = false;
  // Runs on the fixture before the application boots.
  std::function<void(class UiFixture&)> before_boot;
};

// The default settings without the start-up update check, which only the check's own tests want.
UiOptions quiet_ui_options();

class UiFixture {
 public:
  UiFixture();
  ~UiFixture();

  // Boots the application and opens its headless window.
  void start(const UiOptions& options = UiOptions());
  // The application over the simulated machine, for a window host of the test's own; the
  // headless window of start() takes the same.
  std::unique_ptr<toolkit::Application> build_application(const UiOptions& options);

  // Handles the message as if the interface had produced it.
  void send(AppMessage message);
  // Every message the application was handed, from any source, oldest first.
  const std::vector<AppMessage>& handled() const { return handled_; }
  // How many of them carried the process list's message of this alternative.
  template <class Alternative>
  std::size_t handled_process_list() const {
    std::size_t count = 0;
    for (const AppMessage& message : handled_) {
      const auto* list = std::get_if<msg::ProcessList>(&message);
      count += list != nullptr && std::holds_alternative<Alternative>(list->message.value);
    }
    return count;
  }
  // Moves both clocks on and handles what became due.
  void advance(std::chrono::nanoseconds by);
  // Handles what arrives until `done` holds; false after the timeout.
  bool wait_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Draws a frame of the current view.
  std::vector<std::string> draw();

  AppState& state();
  // The state inside an application build_application made.
  static AppState& state_of(toolkit::Application& application);
  toolkit::testing::Headless& harness() { return *headless_; }
  UiServices& services() { return *services_; }
  bool exit_requested() { return headless_->runtime().exit_requested(); }

  RuntimeFixture machine;
  FakeOwnProcessPower own_power;
  SelfPowerCell self_power;
  FakeThreadStarter threads;
  FakeHttpsClient https;
  FakeShellServices shell;
  FakeWindowControl windows;
  FakeTrayShell tray;
  FakeAppearance appearance;
  FakeEffectivePowerModes power_modes;
  FakeMemoryInformation memory;
  FakeLocalTime local_time;
  FakePowerApi power;
  FakeSelfProcess self;
  // The registry the Win32PrioritySeparation page reads and writes.
  FakeRegistry registry;
  toolkit::testing::ManualClock clock;
  // Plays the dashboard thread; set it up before start().
  FakeDashboard dashboard;
  // Set by start(): the store's in-memory persistence and the recorded start-up registration.
  FakePersistence* persistence = nullptr;
  FakeStartupRegistration* registration = nullptr;
  ThreadEvent* restore_event = nullptr;
  std::shared_ptr<RuntimeShared> shared;
  std::shared_ptr<AutomationRuntime> runtime;
  // The commands the runner was handed, in order, as (kind, executable path, level); each is
  // then answered as a build without process actions answers it.
  struct SeenCommand {
    RuntimeCommandKind kind;
    std::string executable_path;
    std::uint8_t level;
  };
  std::vector<SeenCommand> seen_commands();

 private:
  std::mutex seen_mutex_;
  std::vector<SeenCommand> seen_;
  std::unique_ptr<UiServices> services_;
  std::vector<AppMessage> handled_;
  std::optional<toolkit::ChannelSender<AppMessage>> inject_;
  std::unique_ptr<toolkit::testing::Headless> headless_;
};

// The text runs of a recorded frame, in drawing order.
std::vector<std::string> drawn_texts(const std::vector<std::string>& calls);
// Those that start inside `region`.
std::vector<std::string> drawn_texts_within(const std::vector<std::string>& calls,
                                            const toolkit::Rectangle& region);

}  // namespace quellmark::testing

namespace quellmark::testing {

// Where the current view put the container of this id; none when it is not shown.
std::optional<toolkit::Rectangle> region_of(UiFixture& ui, const std::string& id);
// A left click in the middle of the region.
void click(UiFixture& ui, const toolkit::Rectangle& region);
// The page's own scroller as the current view lays it out: the first scroller inside the page's
// column, where it lies and where its content lies unscrolled; none when the page has none.
struct PageScroller {
  toolkit::ScrollableState* state = nullptr;
  toolkit::Rectangle bounds, content;
};
std::optional<PageScroller> page_scroller(UiFixture& ui);
// The texts the window draws inside the container of this id; none when it is not shown.
std::vector<std::string> texts_in(UiFixture& ui, const std::string& id);

}  // namespace quellmark::testing
