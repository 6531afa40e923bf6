// Every page's running-app picker on a machine whose gate refuses some or all running apps: the
// open dropdown and the add row say how many matching apps cannot be changed and why, and say
// nothing while an app can be offered or none was refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "observation/process_lists.h"
#include "ui/pages/adaptive_engine/state.h"
#include "ui/pages/advanced_power_plan_tuning/state.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/background_efficiency/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/power_rules/state.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/process_power_plans/state.h"
#include "ui/pages/shared/feature_page_fixture.h"
#include "ui/pages/timer_resolution/state.h"
#include "ui/widgets/app_picker.h"

namespace quellmark::testing {
namespace {

using toolkit::Key;
using toolkit::KeyPressed;
using toolkit::NamedKey;

std::string many(int count) {
  return std::to_string(count) +
         " running apps match, but none of them can be changed. Critical or unverifiable "
         "processes cannot be modified.";
}
const std::string kMany = many(2);
const std::string kAll = many(3);
const std::string kOne =
    "A running app matches, but it cannot be changed. Critical or unverifiable processes cannot "
    "be modified.";

struct Picker {
  Page page;
  const char* search_id;
  std::function<void(UiFixture&)> reach;  // brings the add row into view; none when it shows
};

const std::vector<Picker>& pickers() {
  static const std::vector<Picker> all = {
      {Page::ProcessPriority, ui::kPrioritySearchId, {}},
      {Page::ThreadPriority, ui::kPrioritySearchId, {}},
      {Page::DynamicPriorityBoost, ui::kPrioritySearchId, {}},
      {Page::IoPriority, ui::kPrioritySearchId, {}},
      {Page::GpuPriority, ui::kPrioritySearchId, {}},
      {Page::MemoryPriority, ui::kPrioritySearchId, {}},
      {Page::CpuLimiter, kCpuLimiterSearchId, {}},
      {Page::CpuSetsSoft, kCpuAllocationSearchId, {}},
      {Page::ProcessorAffinityHard, kCpuAllocationSearchId, {}},
      {Page::AdaptiveEngine, "adaptive_engine.custom_rule.search",
       [](UiFixture& ui) {
         ui.send(msg::AdaptiveEngine{
             AdaptiveEngineMessage{AdaptiveEngineMessage::SelectTab{3}}});
       }},
      {Page::BackgroundEfficiency, kBackgroundEfficiencySearchId, {}},
      {Page::AppSuspension, kAppSuspensionSearchId, {}},
      {Page::ByRunningApp, kAppPowerRulesSearchId, {}},
      {Page::ByForeground, kAppPowerRulesSearchId, {}},
      {Page::MemoryTrim, kMemoryTrimSearchId,
       [](UiFixture& ui) { ui.send(msg::MemoryTrim{{MemoryTrimMessage::ToggleSection{2}}}); }},
      {Page::TimerResolution, kTimerResolutionSearchId, {}},
  };
  return all;
}

// Which of the two running apps the gate refuses (with both, the program's own process too, so
// that every running app is), what is typed, and the note expected in the open dropdown before
// typing and in the dropdown and add row after it ("" for none).
struct Case {
  const char* what;
  bool tool_refused;
  bool player_refused;
  const char* typed;
  std::string untyped_note;
  std::string typed_note;
};

const Case kCases[] = {
    {"every app refused", true, true, "app", kAll, kMany},
    {"some refused, the typed name only theirs", true, false, "apptool", "", kOne},
    {"some refused, the typed name an offered app's too", true, false, "app", "", ""},
    {"none refused", false, false, "apptool", "", ""},
};

// One picker (by its index in pickers()) and one case (in kCases).
class RefusedAppsPicker : public FeaturePage,
                          public ::testing::WithParamInterface<std::tuple<std::size_t, std::size_t>> {
 protected:
  void run(std::uint32_t pid, const std::string& path, bool refused) {
    run_app(pid, path);
    // As under Wine: whether the process is critical cannot be read.
    if (refused) ui.machine.system.processes.find(pid)->critical.reset();
  }
  std::size_t drawn(const std::string& text) {
    const std::vector<std::string> all = texts();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), text));
  }
  void key(const KeyPressed& pressed) {
    ui.harness().send({pressed});
    ui.draw();
  }
};

TEST_P(RefusedAppsPicker, SaysWhyItOffersNoRunningApp) {
  const Picker& picker = pickers()[std::get<0>(GetParam())];
  const Case& c = kCases[std::get<1>(GetParam())];
  SCOPED_TRACE(std::string(page_label_key(picker.page)) + ", " + c.what);
  run(4100, "C:\\Apps\\apptool.exe", c.tool_refused);
  run(4200, "C:\\Apps\\AppPlayer.exe", c.player_refused);
  if (c.tool_refused && c.player_refused)
    ui.machine.system.processes.find(kOwnPid)->critical.reset();
  start(picker.page);
  if (picker.reach) picker.reach(ui);
  load_running_apps();
  ui.draw();
  const auto field = region_of(ui, picker.search_id);
  ASSERT_TRUE(field);
  EXPECT_FALSE(has_region(ui::kRefusedAppsNoteId));

  // Opened with nothing typed: every running app matches. Pressed near the field's start, as
  // some pages' containers are wider than the field.
  click(ui, toolkit::Rectangle{field->x, field->y, 100, field->height});
  ui.draw();
  for (const std::string& note : {kAll, kMany, kOne})
    EXPECT_EQ(drawn(note), note == c.untyped_note ? 1u : 0u) << note;
  EXPECT_EQ(drawn("apptool.exe"), c.tool_refused ? 0u : 1u);

  // Typed: the dropdown and the add row under it both say it.
  for (const char* at = c.typed; *at != '\0'; ++at) {
    const std::string one(1, *at);
    key(KeyPressed{Key::character(one), {}, one});
  }
  for (const std::string& note : {kAll, kMany, kOne})
    EXPECT_EQ(drawn(note), note == c.typed_note ? 2u : 0u) << note;

  // Closed, the add row still says it.
  key(KeyPressed{Key::named(NamedKey::Escape), {}, {}});
  for (const std::string& note : {kAll, kMany, kOne})
    EXPECT_EQ(drawn(note), note == c.typed_note ? 1u : 0u) << note;
  EXPECT_EQ(has_region(ui::kRefusedAppsNoteId), !c.typed_note.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryPicker, RefusedAppsPicker,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 16),
                                            ::testing::Range<std::size_t>(0, std::size(kCases))),
                         [](const auto& info) {
                           return std::string(page_label_key(
                                      pickers()[std::get<0>(info.param)].page)
                                                  .substr(4)) +
                                  "_" + std::to_string(std::get<1>(info.param));
                         });

TEST(RefusedAppsPickers, TheTableHoldsEveryPageWithAPicker) {
  std::vector<Page> with_picker;
  for (const Picker& picker : pickers()) with_picker.push_back(picker.page);
  EXPECT_EQ(with_picker.size(), 16u);
  for (Page page : with_picker) EXPECT_TRUE(has_app_picker(page)) << page_label_key(page);
}

}  // namespace
}  // namespace quellmark::testing
