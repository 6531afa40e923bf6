// The frame tests' window: the application booted in English over the simulated machine.

#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark::frame_testing {

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_locale("en");
    ui.start(quellmark::testing::quiet_ui_options());
  }
  AppState& state() { return ui.state(); }
  // The view follows the state once a message has been handled.
  void refresh() { ui.send(msg::PageSearchChanged{state().page_search}); }
  bool shown(const std::string& id) {
    ui.draw();
    return quellmark::testing::region_of(ui, id).has_value();
  }
  quellmark::testing::UiFixture ui;
};

}  // namespace quellmark::frame_testing
