#pragma once

// The interface on the simulated machine with the power plan pages' real updates behind the
// routing: messages go through the shell's top-level update as the pages' controls send them, and
// the power plans come from the machine's power API or from a list the test hands in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/power_plan_guids.h"
#include "ui/shell/frame.h"
#include "ui/pages/advanced_power_plan_tuning/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/power_rules/state.h"
#include "ui/pages/process_power_plans/state.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark::testing {

// Three plans as a list arrives from the power plan job: Balanced active.
inline std::vector<PowerPlanInfo> three_plans() {
  return {{kBalanced, "Balanced", true}, {kHigh, "High performance", false},
          {kSaver, "Power saver", false}};
}

class PowerPlanPages : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { set_current_locale("en"); }

  void start(UiOptions options = quiet_ui_options()) {
    set_current_locale("en");
    ui.start(options);
  }

  AppState& state() { return ui.state(); }
  const Settings& draft() { return state().settings.draft(); }
  // What the pages edit: the battery profile while it is the edited one and exists.
  const Settings& edited() { return shown_settings(state()); }

  // A power plan list as the job delivers it.
  void plans(std::vector<PowerPlanInfo> list) {
    ui.send(msg::PowerPlansLoaded{std::make_shared<const Result<std::vector<PowerPlanInfo>, std::string>>(
        std::move(list))});
  }
  // Opens a page and waits for the plan list its opening loads from the machine.
  void open(Page page) {
    ui.send(msg::NavigateTo{page});
    ASSERT_TRUE(ui.wait_until([&] { return !state().power_plans_loading; }));
  }

  // --- By CPU Load (true) and By Time (false)
  void rules(bool by_cpu_load, PowerRulesMessage message) {
    ui.send(msg::PowerRules{by_cpu_load, std::move(message)});
  }
  // A text typed into the rule at `index`'s time, threshold or duration field.
  void typed(bool by_cpu_load, PowerRuleDraftField field, std::size_t index, std::string text) {
    rules(by_cpu_load, {PowerRulesMessage::FieldTextChanged{field, index, std::move(text)}});
  }
  PowerRulesPageState& page(bool by_cpu_load) {
    return by_cpu_load ? state().by_cpu_load_page : state().by_time_page;
  }
  const ByCpuLoadRule& editing_cpu_rule() {
    return page(true).editor->by_cpu_load.rules.at(page(true).editing_index);
  }
  const ByTimeRule& editing_time_rule() {
    return page(false).editor->by_time.rules.at(page(false).editing_index);
  }

  // --- By Running App (true) and By Foreground (false)
  void app_rules(bool by_running_app, ProcessPowerPlansMessage m) {
    ui.send(msg::ProcessPowerPlans{by_running_app, std::move(m)});
  }

  // --- The view
  // A message that changes nothing, so the view is built again from state a test set directly.
  void refresh() { ui.send(msg::PageSearchChanged{state().page_search}); }
  std::vector<std::string> texts() { return drawn_texts(ui.draw()); }
  // The texts drawn inside a container, in drawing order.
  std::vector<std::string> texts_in(const std::string& id) {
    const std::vector<std::string> calls = ui.draw();
    const auto bounds = region_of(ui, id);
    std::vector<std::string> found;
    if (!bounds) return found;
    for (const std::string& call : calls) {
      if (call.rfind("text '", 0) != 0) continue;
      const std::size_t end = call.rfind("' ");
      float x = 0, y = 0;
      if (std::sscanf(call.c_str() + end + 2, "%f,%f", &x, &y) != 2) continue;
      if (bounds->contains({x + 1, y + 1})) found.push_back(call.substr(6, end - 6));
    }
    return found;
  }
  bool shows(const std::string& text) {
    const std::vector<std::string> drawn = texts();
    return std::find(drawn.begin(), drawn.end(), text) != drawn.end();
  }
  std::optional<toolkit::Rectangle> region(const std::string& id) {
    ui.draw();
    return region_of(ui, id);
  }
  // A click on the middle of a container of the current view; false when it is not shown.
  bool click_on(const std::string& id) {
    auto found = region(id);
    if (!found) return false;
    click(ui, *found);
    return true;
  }

  UiFixture ui;
};

}  // namespace quellmark::testing
