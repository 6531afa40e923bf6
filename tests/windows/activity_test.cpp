// The activity threads and samplers on the real Win32 platform under Wine: the event watcher's
// window and hooks, the low-level input hooks with input from the X server, the dashboard sampler
// and the audio sessions.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "observation/audio_activity.h"
#include "observation/dashboard_metrics.h"
#include "observation/input_activity.h"
#include "platform/windows/audio_sessions.h"
#include "platform/windows/input_devices.h"
#include "platform/windows/message_loops.h"
#include "platform/windows/system_info.h"
#include "platform/windows/system_metrics.h"
#include "runtime/event_callbacks.h"
#include "runtime/runner.h"
#include "windows/support/child_process.h"
#include "windows/support/real_metrics_sources.h"
#include "windows/support/test_window.h"
#include "windows/support/unix_program.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using platform::windows::kEventWindowClass;
using platform::windows::WindowsMessageLoopThreads;

constexpr const char* kPlan = "381b4222-f694-41f0-9685-ff5bb260df2e";

using testing::pump_messages_for;

// Pumps this thread's messages until `condition` holds or `limit` passes.
bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  // The steady clock keeps the limit right if the system time is changed during the wait.
  const auto end = std::chrono::steady_clock::now() + limit;
  MSG message;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    // Empties the whole queue before sleeping, so a burst of messages is not handled at one per 10
    // ms.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&message);
    Sleep(10);
  }
  // One last look, for a condition that became true during the final sleep.
  return condition();
}

// The runtime record that the watcher and hook callbacks write to and the tests read. It is held
// by shared_ptr so that a callback can own a reference of its own.
struct Shared {
  explicit Shared(const Settings& settings)
      : record(std::make_shared<RuntimeShared>(
            RuntimeSharedStart{std::make_shared<const Settings>(settings), 1, 1},
            platform::system_wake_words(), system_clock())) {}

  // Returns a copy made under the mutex, because callbacks may be writing from another thread. The
  // copy stays valid after the lock is released but does not follow later changes.
  PendingFlags pending() {
    std::lock_guard lock(record->mutex);
    return record->state.pending;
  }
  // Takes the cycle's inputs as the runner would and throws them away, so that flags raised during
  // start-up are not mistaken for the effect of the test's own action.
  void take() { (void)take_cycle_inputs(*record); }

  std::shared_ptr<RuntimeShared> record;
};

// The callback captures the record by value, not the Shared reference, so the record lives as long
// as the callback does. The caller must keep the returned watcher: destroying it stops the
// watching.
platform::MessageLoopStart start_watcher(WindowsMessageLoopThreads& loops, Shared& shared) {
  std::shared_ptr<RuntimeShared> record = shared.record;
  return loops.start_windows_event_watcher(std::make_shared<const platform::WindowsEventCallback>(
      [record](platform::WindowsEventKind kind) { record_windows_event(*record, kind); }));
}

// Both the feature and its one rule are switched on, so the setting-change test runs with a
// schedule for which a change of time matters.
Settings by_time_settings() {
  Settings settings = default_settings();
  settings.by_time.enabled = true;
  ByTimeRule rule;
  rule.enabled = true;
  rule.power_plan_guid = kPlan;
  settings.by_time.rules.push_back(rule);
  return settings;
}

TEST(WineEventWatcher, ReportsItsThreadAndReleasesItsWindowWhenStopped) {
  WindowsMessageLoopThreads loops;
  Shared shared(default_settings());
  {
    auto watcher = start_watcher(loops, shared);
    ASSERT_TRUE(watcher) << watcher.error().text;
    const std::uint32_t id = (*watcher)->thread_id();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // The class name doubles as the window title. FindWindowW searches top-level windows and not
    // message-only ones, so this also shows that the window is of the kind that receives
    // broadcasts such as WM_SETTINGCHANGE.
    HWND window = FindWindowW(kEventWindowClass, kEventWindowClass);
    ASSERT_NE(window, nullptr);
    // The window must belong to the watcher's own thread, since that is the thread whose message
    // loop serves it.
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), id);
    EXPECT_FALSE(IsWindowVisible(window));
  }
  // Checked right after the scope ends, without waiting: destroying the watcher has to finish the
  // clean-up before it returns.
  EXPECT_EQ(FindWindowW(kEventWindowClass, kEventWindowClass), nullptr);
  // A second watcher in the same process finds its class registered already.
  auto again = start_watcher(loops, shared);
  ASSERT_TRUE(again) << again.error().text;
}

TEST(WineEventWatcher, SettingChangeSetsSettingsOrTimeAndThemeAndWakesTheRunner) {
  WindowsMessageLoopThreads loops;
  Shared shared(by_time_settings());
  auto watcher = start_watcher(loops, shared);
  ASSERT_TRUE(watcher) << watcher.error().text;
  HWND window = FindWindowW(kEventWindowClass, kEventWindowClass);
  ASSERT_NE(window, nullptr);
  shared.take();
  // Read after take() and before the message, as the starting point for the exact count below.
  const std::uint32_t word = shared.record->wake_word.load();
  // SendMessageW to a window of another thread returns only once its window procedure has
  // answered, so the flags can be read at once without pumping.
  EXPECT_EQ(SendMessageW(window, WM_SETTINGCHANGE, 0, 0), 0);
  const PendingFlags pending = shared.pending();
  EXPECT_TRUE(pending.settings_or_time_changed);
  EXPECT_TRUE(pending.theme_changed);
  // One message moves the word by exactly 2, for example from 5 to 7. A stray wake between the
  // first read and this line would fail the check.
  EXPECT_EQ(shared.record->wake_word.load(), word + 2);
}

TEST(WineEventWatcher, APowerStatusChangePostsNothingAndReturnsTrue) {
  WindowsMessageLoopThreads loops;
  Settings settings = default_settings();
  settings.adaptive_engine.enabled = true;  // power notifications matter
  Shared shared(settings);
  auto watcher = start_watcher(loops, shared);
  ASSERT_TRUE(watcher) << watcher.error().text;
  HWND window = FindWindowW(kEventWindowClass, kEventWindowClass);
  ASSERT_NE(window, nullptr);
  shared.take();
  // TRUE is the answer for a handled power broadcast, and it is given although nothing is
  // recorded.
  EXPECT_EQ(SendMessageW(window, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0), TRUE);
  EXPECT_FALSE(shared.pending().power_changed);
  // The counterpart to the silent case: a resume sent the same way does set the flag, so the
  // silence above is specific to the status change and not a window that ignores power messages.
  EXPECT_EQ(SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), TRUE);
  EXPECT_TRUE(shared.pending().power_changed);
}

TEST(WineEventWatcher, AnotherProcessOpeningAWindowSetsTheWindowCreatedFlag) {
  WindowsMessageLoopThreads loops;
  Settings settings = default_settings();
  settings.process_priority.enabled = true;
  Shared shared(settings);
  auto watcher = start_watcher(loops, shared);
  ASSERT_TRUE(watcher) << watcher.error().text;
  // Clears the flags before the child starts, so windows created earlier do not satisfy the wait.
  shared.take();
  testing::ChildProcess notepad(L"C:\\windows\\notepad.exe");
  ASSERT_TRUE(notepad.started());
  // The 15 seconds are only an upper limit; the wait ends at the first check that finds the flag
  // set.
  EXPECT_TRUE(pump_until([&] { return shared.pending().window_created; }, 15000ms));
}

// --- Input hooks --------------------------------------------------------------------------------

class WineInputHooks : public ::testing::Test {
 protected:
  // The order matters. Suspension is enabled before Shared copies the settings, and the activity
  // is reset and the flags taken only once the hooks run, so each test starts from known times and
  // no pending flags.
  void SetUp() override {
    settings_.app_suspension.enabled = true;
    shared_ = std::make_unique<Shared>(settings_);
    std::shared_ptr<RuntimeShared> record = shared_->record;
    // Plain pointers to fixture members, valid for the callback only while the fixture lives; see
    // the order of the members below.
    platform::KeyState* keys = &keys_;
    std::atomic<int>* seen = &seen_;
    auto started = loops_.start_input_hooks(
        true, true,
        std::make_shared<const platform::RawInputCallback>(
            [record, keys, seen](const platform::RawInputEvent& event) {
              // Counts before classifying, so events that classify to nothing are counted too. The
              // injection test relies on this to know that its events arrived.
              ++*seen;
              if (const InputActivityFlags flags = classify_input_event(event, *keys))
                record_input_activity(*record, flags);
            }));
    ASSERT_TRUE(started) << started.error().text;
    hooks_ = std::move(*started);
    // Gives both last-input times a value, which the tests need as their "before" reading.
    shared_->record->reset_input_activity(true, true);
    shared_->take();
  }

  // Copies the time under the record's mutex, as the hook callback may be storing a new one.
  std::optional<Instant> keyboard() {
    std::lock_guard lock(shared_->record->mutex);
    return shared_->record->state.last_keyboard_input;
  }
  std::optional<Instant> mouse() {
    std::lock_guard lock(shared_->record->mutex);
    return shared_->record->state.last_mouse_input;
  }

  Settings settings_ = default_settings();
  // Every event the hooks handed over, injected or not.
  std::atomic<int> seen_{0};
  platform::windows::WindowsKeyState keys_;
  WindowsMessageLoopThreads loops_;
  std::unique_ptr<Shared> shared_;
  // Declared last and so destroyed first: the hooks go before the key state, the counter and the
  // loops that their callback and thread use.
  std::unique_ptr<platform::MessageLoopThread> hooks_;
};

TEST_F(WineInputHooks, InputFromTheXServerSetsTheSwitchAndPressFlags) {
  using testing::kXdotool;
  using testing::start_unix_program;
  // Skips instead of failing, because real X input depends on the machine and not on the code
  // under test.
  if (!testing::xdotool_available()) GTEST_SKIP() << "no xdotool or no X display";
  testing::TestWindow focused;
  ASSERT_NE(focused.window, nullptr);
  const std::optional<Instant> keyboard_before = keyboard();
  const std::optional<Instant> mouse_before = mouse();
  // Both times must be present. An empty optional compares less than any value, so the later
  // "greater than" checks would prove nothing against an empty one.
  ASSERT_TRUE(keyboard_before && mouse_before);

  // Without a window manager the X keyboard focus follows the pointer: the click puts both on
  // the test window.
  RECT frame{};
  GetWindowRect(focused.window, &frame);
  // Aims at a point inside the window: with its corner at (20, 30) the pointer goes to (170, 130).
  ASSERT_TRUE(start_unix_program(std::wstring(kXdotool) + L" mousemove " +
                                 std::to_wstring(frame.left + 150) + L" " +
                                 std::to_wstring(frame.top + 100) + L" click 1"));
  EXPECT_TRUE(pump_until([&] { return shared_->pending().suspension_mouse_pressed; }, 5000ms));
  EXPECT_GT(mouse(), mouse_before);
  // The click must raise the mouse flag alone; checked before the key press, which sets the
  // shortcut flag.
  EXPECT_FALSE(shared_->pending().suspension_shortcut_pressed);

  // Sent after the click, which gave the test window the keyboard focus.
  ASSERT_TRUE(start_unix_program(std::wstring(kXdotool) + L" key alt+Tab"));
  EXPECT_TRUE(pump_until([&] { return shared_->pending().suspension_shortcut_pressed; }, 5000ms));
  EXPECT_GT(keyboard(), keyboard_before);
}

TEST_F(WineInputHooks, InjectedInputChangesNothing) {
  testing::TestWindow focused;
  ASSERT_NE(focused.window, nullptr);
  const std::optional<Instant> keyboard_before = keyboard();
  const std::optional<Instant> mouse_before = mouse();

  // In order: Alt down, Tab down, Tab up, Alt up, left button down, left button up. This is the
  // same kind of input that sets both flags when it comes from the X server.
  INPUT inputs[6]{};
  inputs[0].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = VK_MENU;
  inputs[1].type = INPUT_KEYBOARD;
  inputs[1].ki.wVk = VK_TAB;
  // The releases are copies of the presses with only the key-up flag added, so each one matches
  // its key.
  inputs[2] = inputs[1];
  inputs[2].ki.dwFlags = KEYEVENTF_KEYUP;
  inputs[3] = inputs[0];
  inputs[3].ki.dwFlags = KEYEVENTF_KEYUP;
  inputs[4].type = INPUT_MOUSE;
  inputs[4].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[5].type = INPUT_MOUSE;
  inputs[5].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  // Read before SendInput, as the hooks may run before that call returns.
  const int seen_before = seen_.load();
  ASSERT_EQ(SendInput(6, inputs, sizeof(INPUT)), 6u);
  // The hooks see the injected events and pass them on unreported.
  EXPECT_TRUE(pump_until([&] { return seen_.load() - seen_before >= 6; }, 3000ms));
  // The counter rises at the start of the callback, so reaching 6 does not mean that the last
  // event has been fully dealt with. The extra time lets a wrong recording show up before the
  // checks for absence.
  pump_messages_for(200ms);
  const PendingFlags pending = shared_->pending();
  EXPECT_FALSE(pending.suspension_shortcut_pressed);
  EXPECT_FALSE(pending.suspension_mouse_pressed);
  // Equality, not just "no later": injected input must leave the stored times untouched.
  EXPECT_EQ(keyboard(), keyboard_before);
  EXPECT_EQ(mouse(), mouse_before);
}

TEST(WineInputDevices, NoControllerIsConnectedAndNoButtonIsHeld) {
  platform::windows::WindowsGameControllers controllers;
  std::optional<Instant> last;
  EXPECT_FALSE(poll_controller_activity(controllers, last, system_clock().now()));
  // With no controller active the poll must leave the time empty, not stamp it with the current
  // instant.
  EXPECT_FALSE(last.has_value());
  platform::windows::WindowsKeyState keys;
  EXPECT_FALSE(keys.is_down(platform::virtual_key::kMiddleButton));
}

// --- Dashboard and audio ------------------------------------------------------------------------

TEST(WineDashboard, TwoRequestsGiveMemoryInputIdleAndNetworkButNoDiskValues) {
  testing::RealMetricsSources real;
  auto& [system, counters, memory, network, last_input, controllers, sources] = real;

  // True if at least one interface other than loopback is up with its medium connected. It decides
  // below whether a network rate can be demanded on this machine.
  bool connected = false;
  if (auto rows = network.interface_table()) {
    for (const platform::NetworkInterfaceRow& row : *rows) {
      connected |= !row.loopback && row.up && row.media_connected;
    }
  }

  MetricsSampler sampler = start_metrics_sampler(sources);
  // The sampler works by request and reply: each sample is asked for and then waited for, so the
  // two cannot overlap.
  ASSERT_TRUE(sampler.requests.send(MetricsRequest{}));
  std::optional<SystemMetricsSample> first = sampler.replies.receive();
  ASSERT_TRUE(first.has_value());
  // Rates are differences over time, so the two samples need a real interval between them.
  Sleep(200);
  ASSERT_TRUE(sampler.requests.send(MetricsRequest{}));
  std::optional<SystemMetricsSample> second = sampler.replies.receive();
  ASSERT_TRUE(second.has_value());

  for (const SystemMetricsSample* sample : {&*first, &*second}) {
    ASSERT_TRUE(sample->memory_total_bytes.has_value());
    EXPECT_GT(*sample->memory_total_bytes, 0u);
    EXPECT_LE(sample->memory_used_bytes, sample->memory_total_bytes);
    EXPECT_TRUE(sample->memory_load_percent.has_value());
    EXPECT_TRUE(sample->input_idle.has_value());
    // Wine has no physical disk counters.
    EXPECT_FALSE(sample->disk_read_bytes_per_sec.has_value());
    EXPECT_FALSE(sample->disk_total_bytes_per_sec.has_value());
    // No controller is expected to be connected, so there is no idle time to report.
    EXPECT_FALSE(sample->controller_idle.has_value());
  }
  // A rate needs two readings. The first sample has nothing to compare with and must leave the
  // value empty instead of reporting 0.
  EXPECT_FALSE(first->network_total_bytes_per_sec.has_value());
  EXPECT_FALSE(first->cpu.usage_percent.has_value());
  EXPECT_TRUE(second->cpu.usage_percent.has_value());
  if (connected) {
    ASSERT_TRUE(second->network_total_bytes_per_sec.has_value());
    // Zero is a valid rate: the interface may have carried no traffic between the samples.
    EXPECT_GE(*second->network_total_bytes_per_sec, 0.0);
  }
}

// Each connected interface read on its own answers as its row in the table does, its counters
// never behind; a LUID that names no interface gives nothing.
TEST(WineDashboard, AnInterfaceReadAloneMatchesItsRowInTheTable) {
  platform::windows::WindowsNetworkInterfaces network;
  auto rows = network.interface_table();
  ASSERT_TRUE(rows.has_value());
  ASSERT_FALSE(rows->empty());
  for (const platform::NetworkInterfaceRow& row : *rows) {
    SCOPED_TRACE(row.luid);
    const auto entry = network.interface_entry(row.luid);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->luid, row.luid);
    EXPECT_EQ(entry->loopback, row.loopback);
    EXPECT_EQ(entry->up, row.up);
    EXPECT_EQ(entry->media_connected, row.media_connected);
    // Traffic may pass between the two reads. If the table said 1000 octets, the later read may
    // say 1000 or 1200 but not 900.
    EXPECT_GE(entry->received_octets, row.received_octets);
    EXPECT_GE(entry->sent_octets, row.sent_octets);
  }
  EXPECT_FALSE(network.interface_entry(0x7fff'0000'0000'0000ull).has_value());
}

// Past the first reads of the interface table and of the system cache, the samples taken from
// the interfaces alone and the cache as last read still give every value.
TEST(WineDashboard, LaterSamplesKeepTheMemoryAndNetworkValues) {
  testing::RealMetricsSources real;
  auto& [system, counters, memory, network, last_input, controllers, sources] = real;
  MetricsSamplerState state;
  // Runs through index kCacheEverySamples + 1; with a value of 10 that would be samples 0 to 11.
  // This covers both the first reads and the samples that reuse them.
  for (std::uint64_t i = 0; i < kCacheEverySamples + 2; ++i) {
    Sleep(20);
    // Builds the sample on this thread without the sampler thread, so the state carried from one
    // sample to the next can be inspected.
    const SystemMetricsSample sample = build_metrics_sample(state, sources);
    SCOPED_TRACE(i);
    ASSERT_TRUE(sample.memory_total_bytes.has_value());
    ASSERT_TRUE(sample.memory_cache_bytes.has_value());
    EXPECT_LE(*sample.memory_cache_bytes, *sample.memory_total_bytes);
    // Sample 0 has no earlier reading to form a rate from, and without a stored network reading
    // there is nothing to demand.
    if (i > 0 && state.previous_network) {
      ASSERT_TRUE(sample.network_total_bytes_per_sec.has_value());
      EXPECT_GE(*sample.network_total_bytes_per_sec, 0.0);
    }
    if (i > 0) {
      EXPECT_TRUE(sample.cpu.usage_percent.has_value());
    }
  }
  EXPECT_EQ(state.interface_table_at, 0u);  // every later sample read the interfaces alone
}

TEST(WineAudio, NoOutputDeviceGivesAnEmptySetAndLeavesTheApartmentAsItWas) {
  platform::windows::WindowsAudioSessions audio;
  // COM apartments belong to a thread, so each case gets a fresh thread whose COM state nothing
  // else has touched.
  std::thread plain([&] {
    auto ids = audio_session_process_ids(audio);
    ASSERT_TRUE(ids) << ids.error().message;
    EXPECT_TRUE(ids->empty());
    // The call uninitialised what it initialised: this thread is free to pick its apartment.
    const HRESULT fresh = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_OK means first initialisation on this thread. A reference left behind by the call would
    // give S_FALSE, or RPC_E_CHANGED_MODE if it had chosen the other apartment type.
    EXPECT_EQ(fresh, S_OK);
    if (SUCCEEDED(fresh)) CoUninitialize();
  });
  plain.join();

  std::thread apartment([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    auto ids = audio_session_process_ids(audio);
    ASSERT_TRUE(ids) << ids.error().message;
    EXPECT_TRUE(ids->empty());
    // Still the same single-threaded apartment, initialised once.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE means the apartment already existed. It still adds a reference, so it needs its own
    // CoUninitialize, whereas the refused multithreaded request above added none.
    EXPECT_EQ(again, S_FALSE);
    if (SUCCEEDED(again)) CoUninitialize();
    // Balances the initialisation at the top of this thread.
    CoUninitialize();
  });
  apartment.join();
}

}  // namespace
}  // namespace quellmark
