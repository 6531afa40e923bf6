// The main window's frame: the side panel's dispatch, its buttons and its toggle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/settings_compare.h"
#include "support/toolkit/harness.h"
#include "toolkit/operation.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/settings/state.h"
#include "ui/pages/timer_resolution/state.h"
#include "ui/shell/frame.h"
#include "ui/shell/frame_fixture.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/page_nav.h"

namespace quellmark {
namespace {

using frame_testing::Frame;

// --- Side panel

TEST_F(Frame, SidePanelDispatch) {
  // Pages for which side_panel_view gives nothing are gathered here and compared as a whole set,
  // so a page that gains a panel fails the test just as one that loses it.
  std::set<Page> none;
  for (Page page : all_pages()) {
    // Each page gets its own reading, built as Online, so nothing carries over from one page to
    // the next.
    PowerSourceReading power(platform::AcLine::Online);
    if (!side_panel_view(state(), page, power)) none.insert(page);
  }
  EXPECT_EQ(none, (std::set<Page>{Page::Home, Page::PowerPlanControl, Page::QuellmarkFeatures,
                                  Page::CpuControl, Page::PriorityControl, Page::Settings,
                                  Page::Advanced, Page::QuellmarkBehaviour,
                                  Page::LanguageAndAppearance, Page::ExperimentalFeatures,
                                  Page::Win32PrioritySeparation, Page::About}));
  for (Page page : {Page::AdvancedPowerPlanTuning, Page::CpuSetsSoft, Page::ProcessorAffinityHard,
                    Page::ProcessList, Page::ActionLog, Page::AdaptiveEngine})
    EXPECT_EQ(side_panel_kind(page), SidePanelKind::PageOwned) << page_label_key(page);
}

// An action has two levels of absence: an empty result means the page has no button, while an
// action without a message is a button that is shown but disabled.
TEST_F(Frame, SidePanelButtons) {
  state().settings.edit_draft([](Settings& s) { s.memory_trim.enabled = false; });
  auto trim = side_panel_action(state(), Page::MemoryTrim);
  ASSERT_TRUE(trim);
  EXPECT_EQ(trim->label_key, "memory_trim.trim_now");
  EXPECT_FALSE(trim->message);  // disabled while Memory Trim is off
  state().settings.edit_draft([](Settings& s) { s.memory_trim.enabled = true; });
  // Asked for again, because the earlier result was built while the draft still had the feature
  // off.
  trim = side_panel_action(state(), Page::MemoryTrim);
  ASSERT_TRUE(trim && trim->message);
  // The pointer refers into trim's message, so trim must stay unchanged while it is used.
  const auto* sent = std::get_if<msg::MemoryTrim>(&*trim->message);
  ASSERT_NE(sent, nullptr);
  EXPECT_TRUE(std::holds_alternative<MemoryTrimMessage::TrimNow>(sent->message.value));

  for (Page page : {Page::ByCpuLoad, Page::ByTime}) {
    auto create = side_panel_action(state(), page);
    ASSERT_TRUE(create && create->message);
    EXPECT_EQ(create->label_key, "common.create");
    const auto* rules = std::get_if<msg::PowerRules>(&*create->message);
    ASSERT_NE(rules, nullptr);
    // Both pages send the same message type; the flag alone tells them apart, true for By CPU Load
    // and false for By Time.
    EXPECT_EQ(rules->by_cpu_load, page == Page::ByCpuLoad);
    EXPECT_TRUE(std::holds_alternative<PowerRulesMessage::AddRule>(rules->message.value));
  }
  // Process Priority has a panel, as it is not in the set above, yet no button: the two are
  // independent.
  EXPECT_FALSE(side_panel_action(state(), Page::ProcessPriority));
}

TEST_F(Frame, TheSidePanelToggleCollapsesTheColumn) {
  ui.send(msg::NavigateTo{Page::ProcessPriority});
  ui.draw();
  const auto open = testing::region_of(ui, "side_panel");
  ASSERT_TRUE(open);
  // At 1120 the panel's 21% share is 235.2, which is raised to the minimum of 240.
  EXPECT_EQ(open->width, frame_sizes(1120).side_panel);
  const auto toggle = testing::region_of(ui, "side_panel.toggle");
  ASSERT_TRUE(toggle);
  testing::click(ui, *toggle);
  EXPECT_TRUE(state().side_panel_collapsed);
  // The flag changes with the click, but the new width can be measured only after another layout.
  ui.draw();
  EXPECT_EQ(testing::region_of(ui, "side_panel")->width, kCollapsedColumn);
}

}  // namespace
}  // namespace quellmark
