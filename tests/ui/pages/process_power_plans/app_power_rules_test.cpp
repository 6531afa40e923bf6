// By Running App and By Foreground through the shell: what Add makes of the search text, which
// paths each page refuses, removal by position, the rows' plan selects and statuses, and the add
// row at the least window.

#include "toolkit/text_input.h"
#include "ui/pages/shared/power_plan_fixture.h"

namespace quellmark {
namespace {

using M = ProcessPowerPlansMessage;
using testing::kBalanced;
using testing::kHigh;
using testing::three_plans;

class AppPowerRules : public testing::PowerPlanPages {
 protected:
  template <class F>
  void with_rules(bool by_running_app, F&& read) {
    if (by_running_app)
      read(draft().by_running_app.rules);
    else
      read(draft().by_foreground.rules);
  }
  std::size_t rule_count(bool by_running_app) {
    return by_running_app ? draft().by_running_app.rules.size() : draft().by_foreground.rules.size();
  }
  void add(bool by_running_app, std::string text) {
    app_rules(by_running_app, {M::SearchChanged{std::move(text)}});
    app_rules(by_running_app, {M::AddRule{}});
  }
  const std::string& search(bool by_running_app) {
    return by_running_app ? state().by_running_app_page.search : state().by_foreground_page.search;
  }
  void key(const std::string& c) {
    ui.harness().send({toolkit::KeyPressed{toolkit::Key::character(c), {}, c}});
    ui.draw();
  }
};

// The caret of the text input that holds the focus, wherever it is in the tree.
std::optional<toolkit::TextInputCaret> focused_caret(const toolkit::Tree& tree) {
  if (toolkit::text_input_focused(tree)) return toolkit::text_input_caret(tree);
  for (const toolkit::Tree& child : tree.children)
    if (auto caret = focused_caret(child)) return caret;
  return std::nullopt;
}

TEST_F(AppPowerRules, AddStoresTheNormalisedPathItsFileNameAndTheActivePlan) {
  struct Case {
    const char* name;
    bool by_running_app;
    bool plans_listed;
    std::optional<std::string> plan;
  };
  const Case cases[] = {
      {"By Running App, Balanced active", true, true, kBalanced},
      {"By Foreground, Balanced active", false, true, kBalanced},
      {"By Running App, no list", true, false, std::nullopt},
      {"By Foreground, no list", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state().settings.edit_draft([](Settings& s) {
      s.by_running_app.rules.clear();
      s.by_foreground.rules.clear();
    });
    plans(c.plans_listed ? three_plans() : std::vector<PowerPlanInfo>{});
    add(c.by_running_app, "C:/Apps/X.exe ");
    with_rules(c.by_running_app, [&](const auto& rules) {
      ASSERT_EQ(rules.size(), 1u);
      EXPECT_EQ(rules[0].executable_path, "C:\\Apps\\X.exe");
      EXPECT_EQ(rules[0].name, "X.exe");
      EXPECT_TRUE(rules[0].enabled);
      EXPECT_EQ(rules[0].power_plan_guid, c.plan);
    });
    EXPECT_TRUE(state().by_running_app_page.search.empty());
    EXPECT_TRUE(state().by_foreground_page.search.empty());
  }
}

TEST_F(AppPowerRules, AddRefusesWhatEachPageRefuses) {
  struct Case {
    const char* text;
    bool running_app_adds, foreground_adds;
  };
  const Case cases[] = {
      {"", false, false},
      {"   ", false, false},
      {"Apps\\X.exe", false, false},
      {"c:\\apps\\first.EXE", false, false},  // already listed in other letter case
      {"C:\\Windows\\EXPLORER.EXE", false, true},
      {"D:\\Games\\explorer.exe.bak", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const bool by_running_app : {true, false}) {
      state().settings.edit_draft([](Settings& s) {
        ByRunningAppRule running;
        running.executable_path = "C:\\Apps\\first.exe";
        s.by_running_app.rules = {running};
        ByForegroundRule foreground;
        foreground.executable_path = "C:\\Apps\\first.exe";
        s.by_foreground.rules = {foreground};
      });
      const bool adds = by_running_app ? c.running_app_adds : c.foreground_adds;
      ui.send(msg::NavigateTo{by_running_app ? Page::ByRunningApp : Page::ByForeground});
      app_rules(by_running_app, {M::SearchChanged{c.text}});
      // The button offers exactly what the update accepts.
      ASSERT_TRUE(click_on(kAppPowerRulesAddId));
      EXPECT_EQ(rule_count(by_running_app), adds ? 2u : 1u) << by_running_app;
      const std::string& search =
          (by_running_app ? state().by_running_app_page : state().by_foreground_page).search;
      EXPECT_EQ(search, adds ? std::string() : c.text) << "a refused text stays in the field";
    }
  }
}

TEST_F(AppPowerRules, RemovingARuleMovesTheLaterOnesUpAndAStaleIndexDoesNothing) {
  state().settings.edit_draft([](Settings& s) {
    s.by_foreground.rules.clear();
    for (const char* path : {"C:\\A.exe", "C:\\B.exe", "C:\\C.exe"}) {
      ByForegroundRule rule;
      rule.enabled = true;
      rule.executable_path = path;
      s.by_foreground.rules.push_back(rule);
    }
  });
  app_rules(false, {M::RemoveRule{0}});
  ASSERT_EQ(draft().by_foreground.rules.size(), 2u);
  EXPECT_EQ(draft().by_foreground.rules[0].executable_path, "C:\\B.exe");
  EXPECT_EQ(draft().by_foreground.rules[1].executable_path, "C:\\C.exe");
  for (const M& past_the_end : {M{M::RemoveRule{2}}, M{M::SetRuleEnabled{2, false}},
                                M{M::SetRulePowerPlan{2, std::nullopt}}})
    app_rules(false, past_the_end);
  EXPECT_EQ(draft().by_foreground.rules.size(), 2u);
  EXPECT_TRUE(draft().by_foreground.rules[1].enabled);

  // The None option stores no plan.
  const M none{M::SetRulePowerPlan{1, std::nullopt}};
  state().settings.edit_draft(
      [](Settings& s) { s.by_foreground.rules[1].power_plan_guid = testing::kHigh; });
  ui.send(msg::ProcessPowerPlans{false, none});
  EXPECT_FALSE(draft().by_foreground.rules[1].power_plan_guid);
}

// A plan stored in capitals: its select shows the text as stored (only the very text marks a
// listed plan), while the status still finds it, ASCII case aside; an unlisted plan shows raw.
TEST_F(AppPowerRules, TheRowsShowAPlanWrittenOtherwiseAsStoredAndStillFindItsStatus) {
  const std::string upper = "381B4222-F694-41F0-9685-FF5BB260DF2E";
  const std::string unlisted = "0b1ce5a7-0000-4000-8000-00000000dead";
  state().settings.edit_draft([&](Settings& s) {
    s.general.enabled = true;
    s.by_running_app.enabled = true;
    s.by_running_app.rules.clear();
    for (const std::string* plan : {&upper, &unlisted, &upper}) {
      ByRunningAppRule rule;
      rule.executable_path = "C:\\Apps\\" + std::to_string(s.by_running_app.rules.size()) + ".exe";
      rule.enabled = true;
      rule.power_plan_guid = *plan;
      s.by_running_app.rules.push_back(rule);
    }
    s.by_running_app.rules[2].enabled = false;
  });
  open(Page::ByRunningApp);
  plans(three_plans());
  // The runtime follows rule 0 and reports the plan in canonical text.
  PowerPlanStatus status;
  status.rule_index = 0;
  status.source = 3;
  status.target_kind = PowerPlanTargetKind::DecisionPlan;
  status.target_plan_guid = kBalanced;
  status.active_plan_guid = kBalanced;
  state().snapshot.power_plan_status = std::make_shared<const PowerPlanStatus>(status);
  refresh();
  // The page alone: the side panel names the active plan and the feature's state too.
  const std::vector<std::string> drawn = texts_in("page_content");
  auto count = [&](const std::string& text) {
    return std::count(drawn.begin(), drawn.end(), text);
  };
  EXPECT_EQ(count("Balanced (active)"), 0);
  EXPECT_EQ(count(upper), 2);
  EXPECT_EQ(count(unlisted), 1);
  EXPECT_EQ(count(translate_or_key("common.applied")), 1);
  EXPECT_EQ(count(translate_or_key("common.waiting")), 1);
  EXPECT_EQ(count(translate_or_key("common.inactive")), 1);

  // The same decision read on By Foreground belongs to another feature.
  state().settings.edit_draft([&](Settings& s) {
    s.by_foreground.enabled = true;
    ByForegroundRule rule;
    rule.enabled = true;
    rule.executable_path = "C:\\Apps\\0.exe";
    rule.power_plan_guid = kBalanced;
    s.by_foreground.rules = {rule};
  });
  ui.send(msg::NavigateTo{Page::ByForeground});
  const std::vector<std::string> foreground = texts_in("page_content");
  EXPECT_EQ(std::count(foreground.begin(), foreground.end(), translate_or_key("common.waiting")), 1);
  EXPECT_EQ(std::count(foreground.begin(), foreground.end(), translate_or_key("common.applied")), 0);
}

// At the least window the side panel leaves the page column narrower than the search field's own
// width: the field gives way and Add stays inside the column, in either language, with a path
// that Browse filled in; the caret then stands at the path's end, past the part typed before.
TEST_F(AppPowerRules, BrowsingFillsThePathAndAddStaysInsideTheColumnAtTheLeastWindow) {
  const std::string browsed = "C:\\Program Files\\Contoso\\Long Folder Name\\tools\\notepad.exe";
  ui.harness().send({toolkit::WindowResized{{900, 620}}});
  for (const char* locale : {"en", "zh-TW"}) {
    for (const bool by_running_app : {true, false}) {
      SCOPED_TRACE(std::string(locale) + (by_running_app ? " By Running App" : " By Foreground"));
      set_current_locale(locale);
      open(by_running_app ? Page::ByRunningApp : Page::ByForeground);
      ASSERT_FALSE(state().side_panel_collapsed);
      ui.draw();
      const auto field = testing::region_of(ui, kAppPowerRulesSearchId);
      ASSERT_TRUE(field);
      testing::click(ui, {field->x, field->y, 60, field->height});
      for (const char* c : {"C", ":", "\\", "w", "i", "n", "d"}) key(c);
      ASSERT_EQ(search(by_running_app), "C:\\wind");
      {
        std::lock_guard lock(ui.shell.mutex);
        ui.shell.dialog_answer = browsed;
      }
      app_rules(by_running_app, {M::PickExecutable{}});
      ASSERT_TRUE(ui.wait_until([&] { return search(by_running_app) == browsed; }));
      ui.draw();

      const auto column = testing::region_of(ui, "page_content");
      const auto search_box = testing::region_of(ui, kAppPowerRulesSearchId);
      const auto add = testing::region_of(ui, kAppPowerRulesAddId);
      ASSERT_TRUE(column && search_box && add);
      EXPECT_LT(column->width, ui::kAppPickerWidth + 8 + add->width) << "the column is narrow";
      EXPECT_GT(add->width, 0);
      EXPECT_GE(search_box->x, column->x);
      EXPECT_LE(search_box->right() + 8, add->x + 0.01f);
      EXPECT_LE(add->right(), column->right() + 0.01f);
      const auto caret = focused_caret(ui.harness().runtime().user_interface()->tree());
      ASSERT_TRUE(caret) << "the field keeps the focus";
      EXPECT_TRUE(caret->collapsed());
      EXPECT_EQ(caret->head, browsed.size());
      app_rules(by_running_app, {M::SearchChanged{""}});
    }
  }
}

}  // namespace
}  // namespace quellmark
