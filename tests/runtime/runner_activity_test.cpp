// The runner's activity steps on the simulated machine: the controller poll, the thaw after a
// shortcut or a shell click, and the interaction check against an App Suspension engine that
// records what it is asked.

#include "runtime/runner_activity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/activity_fixture.h"
#include "runtime/runtime_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Step = ScheduledStep;
namespace vk = platform::virtual_key;

// Drives the runner's activity steps in two ways: through whole cycles, where gates, due times and
// pending flags decide what runs, and through the interaction check called on its own. Windows,
// cursor, keys and controllers are fakes that a test changes between calls, and time moves only
// when the test advances the clock. What the runner asks of App Suspension lands in one ordered
// list of calls, so a test can check the order as well as the content. The recording pass belongs
// to the runner state; the fixture keeps only a plain pointer to it.
constexpr std::size_t kControllerStep = static_cast<std::size_t>(Step::ControllerPoll);
constexpr std::size_t kInteractionStep = static_cast<std::size_t>(Step::InteractionCheck);
constexpr std::size_t kPlanStep = static_cast<std::size_t>(Step::PowerPlanDecision);

// The parameter switches controller detection alone; the rest of the By Activity settings stay on.
Settings controller_settings(bool controller = true) {
  return testing::by_activity_settings(true, true, controller);
}

// An App Suspension pass as the runner sees it: a feature pass that also offers the interaction
// calls. It records each call and answers with the scripted results.
class RecordingSuspension final : public FeaturePass, public SuspensionInteraction {
 public:
  ScheduledStep step() const override { return Step::AppSuspension; }
  // With a closed gate and an empty run, an ordinary pass leaves no trace: whatever is recorded
  // came through the interaction calls.
  bool gate(const Settings&) const override { return false; }
  void run(PassCall&) override {}

  // Tells the runner whether anything is suspended. Tests flip the field to open or close the
  // steps that depend on it.
  bool in_flight(const RunnerControls&) override { return holding; }
  // The owners are kept apart from the call list, so a test can compare the pids without parsing
  // text. The result says whether the thaw published something, which decides if the step goes on.
  bool thaw_on_user_interaction(PassCall&, const std::vector<std::uint32_t>& owners) override {
    calls.push_back("thaw owners");
    window_owners = owners;
    return publishes;
  }
  bool thaw_all_on_user_interaction(PassCall&) override {
    calls.push_back("thaw all");
    return publishes;
  }
  // Writes pid and path into one string, with "-" when no path is known. It returns false whatever
  // the script says, so a release never counts as published.
  bool release_interactive_app_suspension(PassCall&, std::uint32_t pid,
                                          const std::optional<std::string>& path) override {
    calls.push_back("release " + std::to_string(pid) + " " + path.value_or("-"));
    return false;
  }

  bool holding = true;
  bool publishes = false;
  std::vector<std::string> calls;
  std::vector<std::uint32_t> window_owners;
};

// Builds a small desktop: a player window (50, pid 500), an editor window (60, pid 600) with a
// child (61), and the taskbar (90, pid 90). The members depend on their order: the devices refer
// to the windows inside the machine fixture, and the shared state is made from the settings and
// wake words, so those come first.
class RunnerActivity : public ::testing::Test {
 protected:
  RunnerActivity() {
    services_.seams.activity = &devices_.services;
    auto pass = std::make_unique<RecordingSuspension>();
    // The pointer is taken before the pass is moved into the list. It stays valid for as long as
    // the runner state holds the pass.
    suspension_ = pass.get();
    std::vector<std::unique_ptr<FeaturePass>> passes;
    passes.push_back(std::move(pass));
    state_ = std::make_unique<RunnerState>(fixture_.clock.now(), std::move(passes));

    auto& windows = fixture_.system.windows;
    fixture_.system.processes.add(500, "player.exe", "C:\\Apps\\player.exe");
    fixture_.system.processes.add(600, "editor.exe", "C:\\Apps\\editor.exe");
    windows.add(50, 500);
    windows.add(60, 600);
    // The child has the editor's pid but names window 60 as its root, which lets a test hover over
    // something that is not a top-level window.
    windows.add(61, 600).root = 60;  // a child of the editor's window
    windows.child_windows.insert(61);
    // Shell_TrayWnd is the window class of the Windows taskbar, so a click here is a click on the
    // shell.
    windows.add(90, 90).class_name = "Shell_TrayWnd";
    windows.cursor = platform::ScreenPoint{10, 10};
  }

  // Runs one full cycle with a fresh copy of the settings. The runner state carries over, so due
  // times and controller instants from earlier cycles still count.
  CycleResult cycle(const Settings& settings, PendingFlags flags = {}) {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    inputs.pending = flags;
    return run_runner_cycle(*state_, services_, *shared_, std::move(inputs));
  }

  // Calls the step directly, past its gate and due time, so only the step's own pacing can hold
  // anything back. The observations are new on each call, so window and process facts are read
  // again after a test has changed them.
  void check_interaction() {
    RuntimeObservations observations(services_.providers);
    PassEnvironment env{fixture_.context, fixture_.clock};
    PassCall call{env,          state_->controls, state_->log,          settings_,
                  observations, shared_.get(),    fixture_.clock.now()};
    run_interaction_check(*state_, *suspension_, call, devices_.services, services_.providers,
                          fixture_.clock);
  }

  testing::RuntimeFixture fixture_;
  testing::RecordingWakeWords words_;
  testing::FakeActivityDevices devices_{fixture_.system.windows};
  testing::FakeGameControllers& controllers_ = devices_.controllers;
  testing::FakeKeyState& keys_ = devices_.keys;
  RunnerServices services_ = fixture_.services([] {
    return std::vector<std::unique_ptr<FeaturePass>>{};
  });
  Settings settings_ = default_settings();
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(settings_, words_);
  std::unique_ptr<RunnerState> state_;
  RecordingSuspension* suspension_ = nullptr;
};

TEST_F(RunnerActivity, TheControllerIsPolledEvery250msWhileByActivityWouldUseIt) {
  suspension_->holding = false;
  const Instant start = fixture_.clock.now();
  CycleResult first = cycle(controller_settings());
  EXPECT_TRUE(first.gates[kControllerStep]);
  // One round polls four controllers, so the total goes from 4 to 8 with the second round.
  EXPECT_EQ(controllers_.polled.size(), 4u);
  EXPECT_EQ(state_->controller_polling_since, start);
  EXPECT_FALSE(state_->controller_activity.has_value());
  ASSERT_TRUE(first.wait.has_value());
  EXPECT_LE(*first.wait, 250ms);

  fixture_.clock.advance(100ms);
  CycleResult early = cycle(controller_settings());
  EXPECT_EQ(controllers_.polled.size(), 4u) << "not due before 250 ms";
  ASSERT_TRUE(early.wait.has_value());
  // 100 of the 250 ms have passed, so at most 150 ms may be left to sleep.
  EXPECT_LE(*early.wait, 150ms);

  fixture_.clock.advance(150ms);
  platform::GamepadState pressed;
  pressed.right_trigger = 200;
  // Index 3 is the last of the four, so the input is found only if the round goes through all of
  // them.
  controllers_.connected[3] = pressed;
  // The plan decision is put an hour away first; finding it due now afterwards shows that the
  // controller input pulled it forward.
  state_->due[kPlanStep] = fixture_.clock.now() + 1h;
  (void)cycle(controller_settings());
  EXPECT_EQ(controllers_.polled.size(), 8u);
  EXPECT_EQ(state_->controller_activity, fixture_.clock.now());
  EXPECT_EQ(state_->due[kPlanStep], fixture_.clock.now()) << "input makes the plan decision due";
  // The start of polling belongs to the whole stretch, so neither a later round nor an input moves
  // it.
  EXPECT_EQ(state_->controller_polling_since, start);

  // Controller detection switched off: no polling, both instants forgotten, nothing offered.
  fixture_.clock.advance(1s);
  CycleResult off = cycle(controller_settings(false));
  EXPECT_FALSE(off.gates[kControllerStep]);
  EXPECT_EQ(controllers_.polled.size(), 8u);
  EXPECT_FALSE(state_->controller_activity.has_value());
  EXPECT_FALSE(state_->controller_polling_since.has_value());
}

TEST_F(RunnerActivity, WithoutActivityServicesTheControllerIsNeverPolled) {
  // The settings still ask for the controller; the missing services alone must close the gate.
  services_.seams.activity = nullptr;
  CycleResult result = cycle(controller_settings());
  EXPECT_FALSE(result.gates[kControllerStep]);
  EXPECT_TRUE(controllers_.polled.empty());
}

TEST_F(RunnerActivity, TheInteractionCheckRunsOnlyWhileAppSuspensionHoldsSomething) {
  suspension_->holding = false;
  CycleResult idle = cycle(default_settings());
  EXPECT_FALSE(idle.gates[kInteractionStep]);
  EXPECT_TRUE(suspension_->calls.empty());

  suspension_->holding = true;
  fixture_.system.windows.foreground = 50;
  // The hour puts the check past any due time left by the idle cycle.
  fixture_.clock.advance(1h);
  CycleResult held = cycle(default_settings());
  EXPECT_TRUE(held.gates[kInteractionStep]);
  EXPECT_TRUE(held.ran[kInteractionStep]);
  EXPECT_EQ(suspension_->calls, std::vector<std::string>{"release 500 C:\\Apps\\player.exe"});
}

TEST_F(RunnerActivity, InteractionCheckReleasesTheForegroundAndTheHoveredApp) {
  auto& windows = fixture_.system.windows;
  windows.foreground = 50;
  windows.window_under_cursor = 61;  // the editor's child: its root belongs to pid 600
  check_interaction();
  EXPECT_EQ(suspension_->calls,
            (std::vector<std::string>{"release 500 C:\\Apps\\player.exe",
                                      "release 600 C:\\Apps\\editor.exe"}));

  // The hovered window is the foreground's own: released once.
  suspension_->calls.clear();
  windows.window_under_cursor = 50;
  check_interaction();
  EXPECT_EQ(suspension_->calls, std::vector<std::string>{"release 500 C:\\Apps\\player.exe"});

  // No cursor position: the hovered part is skipped.
  suspension_->calls.clear();
  windows.foreground.reset();
  windows.cursor.reset();
  check_interaction();
  EXPECT_TRUE(suspension_->calls.empty());
}

TEST_F(RunnerActivity, AButtonHeldOverTheShellThawsAllAtMostEvery750ms) {
  auto& windows = fixture_.system.windows;
  windows.window_under_cursor = 90;
  keys_.down = {vk::kMiddleButton};
  check_interaction();
  // At 500 ms the second check is still inside the 750 ms pace; the next 250 ms reach it exactly,
  // and the thaw is let through again.
  fixture_.clock.advance(500ms);
  check_interaction();
  EXPECT_EQ(std::count(suspension_->calls.begin(), suspension_->calls.end(), "thaw all"), 1);
  fixture_.clock.advance(250ms);
  check_interaction();
  EXPECT_EQ(std::count(suspension_->calls.begin(), suspension_->calls.end(), "thaw all"), 2);

  // A held button elsewhere thaws nothing; no button over the shell neither.
  suspension_->calls.clear();
  // A second is longer than the 750 ms pace, so the missing thaws below come from the window and
  // the buttons, not from the throttle.
  fixture_.clock.advance(1s);
  windows.window_under_cursor = 60;
  check_interaction();
  windows.window_under_cursor = 90;
  keys_.down.clear();
  check_interaction();
  EXPECT_EQ(std::count(suspension_->calls.begin(), suspension_->calls.end(), "thaw all"), 0);

  // A thaw that publishes ends the step before the foreground part.
  suspension_->calls.clear();
  keys_.down = {vk::kLeftButton};
  windows.foreground = 50;
  // The last thaw is more than 750 ms back, so this one may run. The foreground player would
  // normally be released; its absence from the list shows that the step ended early.
  suspension_->publishes = true;
  check_interaction();
  EXPECT_EQ(suspension_->calls, std::vector<std::string>{"thaw all"});
}

TEST_F(RunnerActivity, AShortcutOrAShellClickThawsWhileAppSuspensionHoldsApps) {
  auto& windows = fixture_.system.windows;
  PendingFlags shortcut;
  shortcut.suspension_shortcut_pressed = true;
  PendingFlags press;
  press.suspension_mouse_pressed = true;

  (void)cycle(default_settings(), shortcut);
  // Only the first call is compared, since the interaction check may add releases of its own in
  // the same cycle.
  EXPECT_EQ(suspension_->calls.front(), "thaw owners");
  // Owners of unowned top-level windows; the child window is no top-level window.
  EXPECT_EQ(suspension_->window_owners, (std::vector<std::uint32_t>{90, 500, 600}));

  suspension_->calls.clear();
  windows.window_under_cursor = 90;
  // The hour keeps the throttle and the due times of the previous cycle out of the next result.
  fixture_.clock.advance(1h);
  (void)cycle(default_settings(), press);
  EXPECT_EQ(suspension_->calls.front(), "thaw all");

  suspension_->calls.clear();
  // The same press over the editor's window is no shell click, so nothing may be thawed wholesale.
  windows.window_under_cursor = 60;
  fixture_.clock.advance(1h);
  (void)cycle(default_settings(), press);
  EXPECT_TRUE(std::find(suspension_->calls.begin(), suspension_->calls.end(), "thaw all") ==
              suspension_->calls.end());

  // Holding nothing: no thaw, though Timer Resolution and the check are made due.
  suspension_->holding = false;
  suspension_->calls.clear();
  fixture_.clock.advance(1h);
  (void)cycle(default_settings(), shortcut);
  EXPECT_TRUE(suspension_->calls.empty());
  EXPECT_EQ(state_->due[static_cast<std::size_t>(Step::TimerResolution)], fixture_.clock.now());
}

}  // namespace
}  // namespace quellmark
