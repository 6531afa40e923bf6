#pragma once

// What the tests of the activity threads, callbacks and runner steps share: settings with
// nothing configured, By Activity settings, and the simulated devices behind ActivityServices.

#include "runtime/activity_services.h"
#include "settings/settings.h"
#include "support/fake_activity.h"
#include "support/fake_message_loops.h"

namespace quellmark::testing {

inline constexpr const char* kTestPlan = "381b4222-f694-41f0-9685-ff5bb260df2e";

// Nothing for the runner to do, and the interface's theme not following Windows.
inline Settings quiet_settings() {
  Settings settings = default_settings();
  settings.general.theme_mode = ThemeMode::Dark;
  settings.general.accent.source = AccentSource::Custom;
  return settings;
}

// By Activity switching to a power-saving plan, watching the given devices.
inline Settings by_activity_settings(bool keyboard, bool mouse, bool controller = true) {
  Settings settings = quiet_settings();
  settings.by_activity.enabled = true;
  settings.by_activity.input_detection.keyboard = keyboard;
  settings.by_activity.input_detection.mouse = mouse;
  settings.by_activity.input_detection.controller = controller;
  settings.by_activity.power_plans.power_save_guid = kTestPlan;
  return settings;
}

struct FakeActivityDevices {
  explicit FakeActivityDevices(platform::WindowQueries& windows)
      : services{loops, controllers, keys, windows} {}

  FakeMessageLoopThreads loops;
  FakeGameControllers controllers;
  FakeKeyState keys;
  ActivityServices services;
};

}  // namespace quellmark::testing
