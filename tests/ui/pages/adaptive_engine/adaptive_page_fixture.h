#pragma once

// The interface on the simulated machine with the Adaptive Engine page shown and its real update
// behind the routing: messages go through the shell's top-level update as the page's controls
// send them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/field_setters.h"
#include "support/toolkit/harness.h"
#include "support/toolkit/regions.h"
#include "toolkit/user_interface.h"
#include "ui/shell/frame.h"
#include "ui/pages/adaptive_engine/state.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark::testing {

using M = AdaptiveEngineMessage;

class AdaptivePage : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { set_current_locale("en"); }

  void start(UiOptions options = quiet_ui_options()) {
    set_current_locale("en");
    ui.start(options);
    ui.send(msg::NavigateTo{Page::AdaptiveEngine});
  }

  void send(AdaptiveEngineMessage message) { ui.send(msg::AdaptiveEngine{std::move(message)}); }
  void type(const adaptive_page::StepperRow& row, std::string text) {
    send({M::NumberEdited{row.field, std::move(text)}});
  }

  AppState& state() { return ui.state(); }
  AdaptiveEnginePageState& page() { return state().adaptive_engine_page; }
  const Settings& draft() { return state().settings.draft(); }
  // What the page edits: the battery profile while it is the edited one.
  const Settings& edited() { return shown_settings(state()); }
  const AdaptiveEngineProcessSettings& process() { return edited().adaptive_engine_process; }
  const ProcessorPowerValues& base() { return edited().adaptive_engine.base_processor_policy; }

  std::optional<std::string> draft_of(const adaptive_page::StepperRow& row) {
    const ui::FieldDraft* found = page().number_drafts.find(number_draft_field(row.field).key);
    if (found == nullptr) return std::nullopt;
    return found->text;
  }
  bool invalid(const adaptive_page::StepperRow& row) {
    return page().number_drafts.invalid(number_draft_field(row.field).key);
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

  // The page view alone, as the window builds it now, laid out tall enough for every row; its
  // messages go through the shell's update like the window's.
  toolkit::UserInterface page_view() {
    return toolkit::UserInterface(
        adaptive_engine_page_view(page(), edited(), false, state().running_apps, paths()),
        {1000, 3000}, toolkit::Tree(), measurer);
  }
  platform::PathResolver& paths() { return state().paths; }
  std::vector<std::string> page_texts() {
    toolkit::UserInterface view = page_view();
    toolkit::testing::RecordingRenderer renderer;
    view.draw(renderer, toolkit::Cursor::unavailable());
    return drawn_texts(renderer.calls);
  }
  bool page_shows(const std::string& text) {
    const std::vector<std::string> drawn = page_texts();
    return std::find(drawn.begin(), drawn.end(), text) != drawn.end();
  }
  std::optional<toolkit::Rectangle> page_region(const std::string& id) {
    toolkit::UserInterface view = page_view();
    Regions regions;
    view.operate(regions);
    auto found = regions.found.find(id);
    if (found == regions.found.end()) return std::nullopt;
    return found->second;
  }
  // A click in the page at `where` of the container `id`; false when the page does not show it.
  bool press_page(const std::string& id,
                  const std::function<toolkit::Point(const toolkit::Rectangle&)>& where =
                      [](const toolkit::Rectangle& r) { return r.center(); }) {
    toolkit::UserInterface view = page_view();
    Regions regions;
    view.operate(regions);
    auto found = regions.found.find(id);
    if (found == regions.found.end()) return false;
    const toolkit::Point at = where(found->second);
    const toolkit::Event events[] = {toolkit::CursorMoved{at},
                                     toolkit::ButtonPressed{toolkit::MouseButton::Left},
                                     toolkit::ButtonReleased{toolkit::MouseButton::Left}};
    std::vector<toolkit::AnyMessage> messages;
    view.update(events, toolkit::Cursor::available(at), ui.clock.now(), messages);
    for (toolkit::AnyMessage& m : messages) {
      if (m.get<AdaptiveEngineMessage>() != nullptr) send(m.take<AdaptiveEngineMessage>());
    }
    return true;
  }
  // The texts drawn inside the container `id` of the window, or of the open editor's card alone
  // (the page under the modal draws too).
  std::vector<std::string> texts_in(const std::string& id) { return texts_in(id, std::nullopt); }
  std::vector<std::string> editor_texts_in(const std::string& id) {
    return texts_in(id, adaptive_engine_preset_editor_view(page(), edited(), state().running_apps,
                                                           paths()));
  }
  std::vector<std::string> texts_in(const std::string& id, std::optional<toolkit::Element> alone) {
    if (!alone) return testing::texts_in(ui, id);
    toolkit::UserInterface view(std::move(*alone), {1080, 720}, toolkit::Tree(), measurer);
    Regions regions;
    view.operate(regions);
    auto found = regions.found.find(id);
    if (found == regions.found.end()) return {};
    toolkit::testing::RecordingRenderer renderer;
    view.draw(renderer, toolkit::Cursor::unavailable());
    return drawn_texts_within(renderer.calls, found->second);
  }

  UiFixture ui;
  toolkit::testing::FixedTextMeasurer measurer;
};

}  // namespace quellmark::testing
