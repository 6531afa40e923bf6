// Every page's running-app picker on a machine whose gate refuses some or all running apps: the
// open dropdown says how many matching apps cannot be changed and why, and says nothing while an
// app can be offered or none was refused; saying it moves nothing of the page. And every page's
// add row: one look for its Add, and Add inside the page's column at the least window.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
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
#include "ui/laid_out_regions.h"
#include "ui/drawn_text.h"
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
  const char* add_id;
};

const std::vector<Picker>& pickers() {
  static const std::vector<Picker> all = {
      {Page::ProcessPriority, ui::kPrioritySearchId, {}, ui::kPriorityAddId},
      {Page::ThreadPriority, ui::kPrioritySearchId, {}, ui::kPriorityAddId},
      {Page::DynamicPriorityBoost, ui::kPrioritySearchId, {}, ui::kPriorityAddId},
      {Page::IoPriority, ui::kPrioritySearchId, {}, ui::kPriorityAddId},
      {Page::GpuPriority, ui::kPrioritySearchId, {}, ui::kPriorityAddId},
      {Page::MemoryPriority, ui::kPrioritySearchId, {}, ui::kPriorityAddId},
      {Page::CpuLimiter, kCpuLimiterSearchId, {}, kCpuLimiterAddId},
      {Page::CpuSetsSoft, kCpuAllocationSearchId, {}, kCpuAllocationAddId},
      {Page::ProcessorAffinityHard, kCpuAllocationSearchId, {}, kCpuAllocationAddId},
      {Page::AdaptiveEngine, "adaptive_engine.custom_rule.search",
       [](UiFixture& ui) {
         ui.send(msg::AdaptiveEngine{
             AdaptiveEngineMessage{AdaptiveEngineMessage::SelectTab{3}}});
       },
       "adaptive_engine.custom_rule.add"},
      {Page::BackgroundEfficiency, kBackgroundEfficiencySearchId, {}, kBackgroundEfficiencyAddId},
      {Page::AppSuspension, kAppSuspensionSearchId, {}, kAppSuspensionAddId},
      {Page::ByRunningApp, kAppPowerRulesSearchId, {}, kAppPowerRulesAddId},
      {Page::ByForeground, kAppPowerRulesSearchId, {}, kAppPowerRulesAddId},
      {Page::MemoryTrim, kMemoryTrimSearchId,
       [](UiFixture& ui) { ui.send(msg::MemoryTrim{{MemoryTrimMessage::ToggleSection{2}}}); },
       kMemoryTrimAddId},
      {Page::TimerResolution, kTimerResolutionSearchId, {}, kTimerResolutionAddId},
  };
  return all;
}

// Which of the two running apps the gate refuses (with both, the program's own process too, so
// that every running app is), what is typed, and the note expected in the open dropdown before
// and after typing ("" for none).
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
  // Every container of the page with an id, where the current view put it.
  std::map<std::string, toolkit::Rectangle> page_regions() { return laid_out_regions(ui); }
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
  const auto before = page_regions();

  // Opened with nothing typed: every running app matches. Pressed near the field's start, as
  // some pages' containers are wider than the field.
  click(ui, toolkit::Rectangle{field->x, field->y, 100, field->height});
  ui.draw();
  for (const std::string& note : {kAll, kMany, kOne})
    EXPECT_EQ(drawn(note), note == c.untyped_note ? 1u : 0u) << note;
  EXPECT_EQ(drawn("apptool.exe"), c.tool_refused ? 0u : 1u);

  // Typed: the dropdown says it, once, whole and inside the dropdown.
  for (const char* at = c.typed; *at != '\0'; ++at) {
    const std::string one(1, *at);
    key(KeyPressed{Key::character(one), {}, one});
  }
  for (const std::string& note : {kAll, kMany, kOne})
    EXPECT_EQ(drawn(note), note == c.typed_note ? 1u : 0u) << note;
  if (!c.typed_note.empty()) {
    // Under the field and wholly above the browse row: the dropdown made room for every line.
    const auto calls = ui.draw();
    const auto note = drawn_text_boxes(calls, c.typed_note);
    const auto browse =
        drawn_text_boxes(calls, translate_or_key("common.browse_local_executable"));
    ASSERT_EQ(note.size(), 1u);
    ASSERT_EQ(browse.size(), 1u);
    EXPECT_GE(note[0].y, field->bottom());
    EXPECT_LE(note[0].bottom(), browse[0].y);
  }
  // Nothing of the page moved for it, below the field or anywhere else.
  const auto typed = page_regions();
  for (const auto& [id, bounds] : before) {
    const auto now = typed.find(id);
    ASSERT_NE(now, typed.end()) << id;
    EXPECT_EQ(now->second, bounds) << id << " moved";
  }

  // Closed, nothing says it any more.
  key(KeyPressed{Key::named(NamedKey::Escape), {}, {}});
  for (const std::string& note : {kAll, kMany, kOne}) EXPECT_EQ(drawn(note), 0u) << note;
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

class AddRows : public FeaturePage {
 protected:
  // The page shown with its add row in view, laid out and drawn.
  void show(const Picker& picker) {
    ui.send(msg::NavigateTo{picker.page});
    ui.draw();
    if (picker.reach && !has_region(picker.add_id)) {
      picker.reach(ui);
      ui.draw();
    }
  }
};

// One look for every page's Add: what the frame draws for the button, its fill and frame, is the
// same on each page (here all disabled, with nothing typed).
TEST_F(AddRows, EveryPagesAddButtonLooksTheSame) {
  start(Page::Home);
  std::optional<toolkit::Quad> first;
  for (const Picker& picker : pickers()) {
    SCOPED_TRACE(page_label_key(picker.page));
    show(picker);
    const auto add = region_of(ui, picker.add_id);
    ASSERT_TRUE(add);
    ui.draw();
    std::optional<toolkit::Quad> drawn;
    for (const toolkit::Quad& quad : ui.harness().renderer.quads)
      if (!drawn && quad.bounds == *add) drawn = quad;
    ASSERT_TRUE(drawn) << "no fill of the button's size";
    EXPECT_GT(drawn->background.a, 0) << "a filled button";
    if (!first) first = drawn;
    EXPECT_EQ(drawn->background, first->background);
    EXPECT_EQ(drawn->border, first->border);
  }
}

// At the least window with the side panel open the column may be narrower than a search field's
// own width: the field gives way and Add stays inside the column, in either language.
TEST_F(AddRows, EveryPagesAddStaysInsideTheColumnAtTheLeastWindow) {
  start(Page::Home);
  ui.harness().send({toolkit::WindowResized{{900, 620}}});
  for (const char* locale : {"en", "zh-TW"}) {
    set_current_locale(locale);
    for (const Picker& picker : pickers()) {
      SCOPED_TRACE(std::string(locale) + " " + std::string(page_label_key(picker.page)));
      show(picker);
      ASSERT_FALSE(state().side_panel_collapsed);
      const auto column = region_of(ui, "page_content");
      const auto search = region_of(ui, picker.search_id);
      const auto add = region_of(ui, picker.add_id);
      ASSERT_TRUE(column && search && add);
      EXPECT_GT(add->width, 0);
      EXPECT_GE(search->x, column->x);
      EXPECT_LE(search->right(), add->x);
      EXPECT_LE(add->right(), column->right() + 0.01f);
    }
  }
}

TEST(RefusedAppsPickers, TheTableHoldsEveryPageWithAPicker) {
  std::vector<Page> with_picker;
  for (const Picker& picker : pickers()) with_picker.push_back(picker.page);
  EXPECT_EQ(with_picker.size(), 16u);
  for (Page page : with_picker) EXPECT_TRUE(has_app_picker(page)) << page_label_key(page);
}

}  // namespace
}  // namespace quellmark::testing
