// The interface's wake callback as the tray and the window state reach it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "runtime/runner.h"
#include "runtime/visibility_hook.h"
#include "ui/shell/tray.h"

namespace quellmark {
namespace {

// Joins a wake callback to the receiving end of its channel, so a test can count how often that
// callback was woken.
struct Wakeable {
  Wakeable() {
    // The capacity of 64 is above the 30 wakes of the largest test, so a full channel cannot hide
    // one.
    auto [sender, receiver_] = toolkit::bounded_channel<int>(64);
    callback = std::make_shared<UiWakeCallback>(std::move(sender));
    receiver.emplace(std::move(receiver_));
  }
  // Counting empties the channel, so a second call reports only the wakes since the first.
  int signals() {
    int count = 0;
    while (receiver->try_recv()) ++count;
    return count;
  }
  std::shared_ptr<UiWakeCallback> callback;
  std::optional<toolkit::ChannelReceiver<int>> receiver;
};

class TrayWake : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // The callback, the hook and the hidden flag are process-wide, so they are cleared on both sides
  // of each test.
  static void reset() {
    set_tray_wake_callback(nullptr);
    install_window_visibility_hook(nullptr);
    main_window_hidden().store(false);
  }
};

TEST_F(TrayWake, TheRegisteredCallbackAloneIsWoken) {
  struct Case {
    const char* name;
    std::function<void(Wakeable& first, Wakeable& second)> steps;
    int first_signals;
    int second_signals;
  };
  // Only a change of the hidden state wakes: hiding gives one, hiding again none, showing one
  // more, so two in all.
  const Case cases[] = {
      {"registered",
       [](Wakeable& first, Wakeable&) {
         set_tray_wake_callback(first.callback);
         wake_interface();
         wake_interface();
       },
       2, 0},
      {"none registered", [](Wakeable&, Wakeable&) { wake_interface(); }, 0, 0},
      {"cleared",
       [](Wakeable& first, Wakeable&) {
         set_tray_wake_callback(first.callback);
         set_tray_wake_callback(nullptr);
         wake_interface();
       },
       0, 0},
      {"replaced",
       [](Wakeable& first, Wakeable& second) {
         set_tray_wake_callback(first.callback);
         wake_interface();
         set_tray_wake_callback(second.callback);
         wake_interface();
       },
       1, 1},
      {"hidden, hidden again, shown",
       [](Wakeable& first, Wakeable&) {
         set_tray_wake_callback(first.callback);
         set_window_hidden(true);
         set_window_hidden(true);
         set_window_hidden(false);
       },
       2, 0},
      {"shown while already shown",
       [](Wakeable& first, Wakeable&) {
         set_tray_wake_callback(first.callback);
         set_window_hidden(false);
       },
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per test, not per case, so each case clears the shared state itself.
    reset();
    Wakeable first;
    Wakeable second;
    c.steps(first, second);
    EXPECT_EQ(first.signals(), c.first_signals);
    EXPECT_EQ(second.signals(), c.second_signals);
  }
}

// Three threads wake ten times each while the callback is swapped. Each wake must reach either the
// old or the new callback, never neither.
TEST_F(TrayWake, WakesFromOtherThreadsWhileTheCallbackIsReplacedReachALiveOne) {
  Wakeable first;
  Wakeable second;
  set_tray_wake_callback(first.callback);
  std::vector<std::thread> wakers;
  for (int t = 0; t < 3; ++t) {
    wakers.emplace_back([] {
      for (int i = 0; i < 10; ++i) wake_interface();
    });
  }
  set_tray_wake_callback(second.callback);
  // The replaced callback now lives on only in copies the wakers took before.
  first.callback.reset();
  // The wakers must finish before the callback is cleared, or their remaining wakes would find
  // none registered and the total would fall short.
  for (std::thread& waker : wakers) waker.join();
  set_tray_wake_callback(nullptr);
  // This wake finds no callback and must add nothing, so the total stays 30 rather than 31.
  wake_interface();
  // How the wakes divide between the two depends on thread timing; only the sum is fixed.
  EXPECT_EQ(first.signals() + second.signals(), 30);
}

}  // namespace
}  // namespace quellmark
