// The routing tests' application: booted over the simulated machine without the start-up update
// check.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "ui/ui_fixture.h"

namespace quellmark::routing_testing {

inline Settings quiet_settings() {
  Settings settings = default_settings();
  settings.general.check_for_updates = false;
  return settings;
}

class AppRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::UiOptions options;
    options.settings = quiet_settings();
    ui.start(options);
  }
  std::uint64_t edits() { return ui.state().settings.draft_edit_count(); }
  testing::UiFixture ui;
};

}  // namespace quellmark::routing_testing
