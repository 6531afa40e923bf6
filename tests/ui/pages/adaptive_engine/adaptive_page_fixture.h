#pragma once

// The interface on the simulated machine with the Adaptive Engine page shown and its real update
// behind the routing: messages go through the shell's top-level update as the page's controls
// send them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/field_setters.h"
#include "ui/frame.h"
#include "ui/page_slots/adaptive_engine.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark::testing {

using Kind = AdaptiveEngineMessage::Kind;

class AdaptivePage : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { set_current_locale("en"); }

  void start(UiOptions options = quiet_ui_options()) {
    set_current_locale("en");
    ui.start(options);
    state().pages = std::make_shared<PageUpdates>();
    ui.send(msg::NavigateTo{Page::AdaptiveEngine});
  }

  void send(AdaptiveEngineMessage message) { ui.send(msg::AdaptiveEngine{std::move(message)}); }
  void send(Kind kind, std::uint64_t value = 0) { send(AdaptiveEngineMessage::of(kind, value)); }
  void type(const adaptive_page::StepperRow& row, std::string text) {
    send(AdaptiveEngineMessage::number_edited(std::move(text), row.field));
  }

  AppState& state() { return ui.state(); }
  AdaptiveEnginePageState& page() { return state().adaptive_engine_page; }
  const Settings& draft() { return state().settings.draft(); }
  // What the page edits: the battery profile while it is the edited one.
  const Settings& edited() { return shown_settings(state()); }
  const AdaptiveEngineProcessSettings& process() { return edited().adaptive_engine_process; }
  const ProcessorPowerValues& base() { return edited().adaptive_engine.base_processor_policy; }

  std::optional<std::string> draft_of(const adaptive_page::StepperRow& row) {
    auto found = page().number_drafts.find(row.field.key);
    if (found == page().number_drafts.end()) return std::nullopt;
    return found->second;
  }
  bool invalid(const adaptive_page::StepperRow& row) {
    return page().invalid_numbers.contains(row.field.key);
  }

  // The texts the current frame draws.
  std::vector<std::string> texts() { return drawn_texts(ui.draw()); }
  bool shows(const std::string& text) {
    const std::vector<std::string> drawn = texts();
    return std::find(drawn.begin(), drawn.end(), text) != drawn.end();
  }
  bool has_region(const std::string& id) { return region_of(ui, id).has_value(); }
  // A click on the middle of a container of the current view; false when it is not shown.
  bool click_on(const std::string& id) {
    auto region = region_of(ui, id);
    if (!region) return false;
    click(ui, *region);
    return true;
  }

  UiFixture ui;
};

}  // namespace quellmark::testing
