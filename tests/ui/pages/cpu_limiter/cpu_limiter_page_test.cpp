// The CPU Limiter page and its rule editor through the shell: typed percentages kept as typed and
// applied when valid, an invalid one holding both Saves back, the editor's working copy, and the
// rule status from the runtime's published block.

#include <memory>
#include <string>
#include <vector>

#include "observation/process_lists.h"
#include "ui/laid_out_regions.h"
#include "ui/pages/shared/feature_page_fixture.h"

namespace quellmark::testing {
namespace {

using Message = CpuLimiterMessage;
constexpr const char* kInvalid = "Enter a CPU time value from 1 to 100.";

class LimiterPage : public FeaturePage {
 protected:
  void SetUp() override {
    start(Page::CpuLimiter);
    for (const char* path : {"C:\\Apps\\a.exe", "C:\\Apps\\b.exe", "C:\\Apps\\c.exe"}) {
      send(Message::SearchChanged{path});
      send(Message::AddRule{});
    }
    send(Message::SetEnabled{true});
  }
  template <class M>
  void send(M m) {
    ui.send(msg::CpuLimiter{{std::move(m)}});
  }
  CpuLimiterPageState& page() { return state().cpu_limiter_page; }
  const CpuLimiterSettings& section() { return edited().cpu_limiter; }
  std::optional<std::string> draft_of(const std::string& path, std::uint8_t tier) {
    const ui::FieldDraft* found = page().percent_drafts.find(cpu_limiter_percent_field(path, tier).key);
    if (found == nullptr) return std::nullopt;
    return found->text;
  }
  void publish(const std::function<void(CpuLimiterStatus&)>& edit) {
    publish_status([&](RuntimeStatus& status) { edit(status.cpu_limiter); });
  }
  // The edit the process details panel makes of a rule's tier.
  void panel_edit(Message m) {
    edit_profile([&](Settings& s) {
      edit_cpu_limiter_rule_tier(page(), s.cpu_limiter, m);
    });
  }
};

TEST_F(LimiterPage, ATypedDefaultAppliesAtOnceAndTheFieldKeepsTheText) {
  send(Message::ToggleDefaultsExpanded{});
  send(Message::PercentDraftChanged{std::nullopt, "007", 2});
  EXPECT_EQ(section().background_allowed_cpu_time_percent, 7);
  EXPECT_EQ(draft_of("", 2), "007");
  EXPECT_TRUE(shows("007"));
  // The plus button sends the next value: the draft goes and the field shows the value.
  send(Message::SetDefaultPercent{2, 8});
  EXPECT_EQ(section().background_allowed_cpu_time_percent, 8);
  EXPECT_FALSE(draft_of("", 2));
  EXPECT_TRUE(shows("8"));
  EXPECT_FALSE(shows("007"));
  // Values beyond the range are kept within it.
  send(Message::SetDefaultPercent{0, 0});
  EXPECT_EQ(section().focus_allowed_cpu_time_percent, 1);
  send(Message::SetDefaultPercent{1, 200});
  EXPECT_EQ(section().visible_window_allowed_cpu_time_percent, 100);
}

TEST_F(LimiterPage, AnInvalidTextBlocksBothSavesUntilItIsMendedOrTheFeatureGoesOff) {
  send(Message::OpenRuleEditor{0});
  send(Message::CancelRuleEditor{});
  for (const char* text : {"0", "150", "-5", "", "+", "5.0", " 5", "256", "99999999999"}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    send(Message::PercentDraftChanged{std::nullopt, text, 1});
    EXPECT_EQ(section().visible_window_allowed_cpu_time_percent, 50);
    EXPECT_EQ(draft_of("", 1), text);
    const std::size_t before = saves();
    ui.send(msg::Save{});
    EXPECT_EQ(saves(), before);
    EXPECT_EQ(state().status, kInvalid);
    state().status.clear();
    EXPECT_TRUE(shows(kInvalid));
    // The editor's Save too, though the draft is not one the editor shows.
    send(Message::OpenRuleEditor{1});
    send(Message::SaveRuleEditor{});
    EXPECT_TRUE(page().editor_open());
    send(Message::CancelRuleEditor{});
  }
  // Valid spellings of a percentage pass.
  for (const char* text : {"+5", "05", "100", "1"}) {
    send(Message::PercentDraftChanged{std::nullopt, text, 1});
    EXPECT_FALSE(has_invalid_cpu_limit_draft(page().percent_drafts)) << text;
  }
  send(Message::PercentDraftChanged{std::nullopt, "0", 1});
  send(Message::PercentDraftChanged{0, "abc", 2});
  send(Message::SetEnabled{true});
  EXPECT_EQ(draft_of("", 1), "0") << "switching on keeps the drafts";
  EXPECT_EQ(draft_of("C:\\Apps\\a.exe", 2), "abc");
  send(Message::SetEnabled{false});
  EXPECT_TRUE(page().percent_drafts.empty());
  EXPECT_FALSE(shows(kInvalid));
  ui.send(msg::Save{});
  EXPECT_NE(state().status, kInvalid);
}

// The notice of a refused default comes and goes in a line kept for it under the open defaults:
// nothing of the page moves for it, neither the fields typed into nor the rules below.
TEST_F(LimiterPage, TheNoticeOfARefusedDefaultMovesNothing) {
  send(Message::ToggleDefaultsExpanded{});
  const auto before = testing::laid_out_regions(ui);
  ASSERT_TRUE(before.contains(kCpuLimiterSearchId));
  for (const char* text : {"0", "150", "", "abc", "20"}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    send(Message::PercentDraftChanged{std::nullopt, text, 2});
    EXPECT_EQ(shows(kInvalid), std::string(text) != "20");
    const auto now = testing::laid_out_regions(ui);
    for (const auto& [id, bounds] : before) {
      const auto at = now.find(id);
      ASSERT_NE(at, now.end()) << id;
      EXPECT_EQ(at->second, bounds) << id << " moved";
    }
  }
}

// A default typed past its range names the range under its field; once the rule editor opens
// over the page, nothing of the page is drawn above the editor.
TEST_F(LimiterPage, APagesRangeMarkStaysBeneathTheRuleEditor) {
  send(Message::ToggleDefaultsExpanded{});
  send(Message::PercentDraftChanged{std::nullopt, "101", 0});
  EXPECT_TRUE(shows("1..100"));
  send(Message::OpenRuleEditor{1});
  EXPECT_FALSE(shows("1..100"));
  send(Message::CancelRuleEditor{});
  EXPECT_TRUE(shows("1..100"));
}

TEST_F(LimiterPage, TheEditorEditsItsCopyAndSaveWritesOnlyItsRule) {
  send(Message::OpenRuleEditor{1});
  ASSERT_TRUE(page().editor_open());
  EXPECT_TRUE(has_region(kEditorModalId));
  send(Message::SetRuleTierMode{1, 0, TriState::Enabled});
  send(Message::PercentDraftChanged{1, "30", 0});
  // Nothing reaches the live rules while the editor is open.
  EXPECT_EQ(section().rules[1].focus_mode, TriState::Default);
  EXPECT_EQ(section().rules[1].focus_allowed_cpu_time_percent, 50);
  // Save outside the editor waits for it to close.
  const std::size_t before = saves();
  ui.send(msg::Save{});
  EXPECT_EQ(saves(), before);
  EXPECT_EQ(state().status, translate_or_key("unsaved.message"));
  // An invalid draft disables the editor's Save and puts back what the field held before it was
  // typed into; a stepper button mends it.
  send(Message::PercentDraftChanged{1, "101", 0});
  EXPECT_EQ((*page().editor_copy)[1].focus_allowed_cpu_time_percent, 50);
  send(Message::SaveRuleEditor{});
  EXPECT_TRUE(page().editor_open());
  send(Message::SetRuleTierPercent{1, 31, 0});
  EXPECT_FALSE(draft_of("C:\\Apps\\b.exe", 0));
  send(Message::SaveRuleEditor{});
  EXPECT_FALSE(page().editor_open());
  EXPECT_EQ(section().rules[1].focus_mode, TriState::Enabled);
  EXPECT_EQ(section().rules[1].focus_allowed_cpu_time_percent, 31);
  EXPECT_EQ(section().rules[0].focus_mode, TriState::Default);
}

TEST_F(LimiterPage, CancelDropsOnlyTheEditedRulesDrafts) {
  send(Message::PercentDraftChanged{std::nullopt, "44", 0});
  send(Message::OpenRuleEditor{2});
  send(Message::PercentDraftChanged{0, "20", 1});
  send(Message::PercentDraftChanged{2, "x", 1});
  send(Message::PercentDraftChanged{2, "60", 2});
  send(Message::CancelRuleEditor{});
  EXPECT_FALSE(page().editor_open());
  EXPECT_EQ(draft_of("", 0), "44");
  EXPECT_EQ(draft_of("C:\\Apps\\a.exe", 1), "20");
  EXPECT_FALSE(draft_of("C:\\Apps\\c.exe", 1));
  EXPECT_FALSE(draft_of("C:\\Apps\\c.exe", 2));
  EXPECT_EQ(section().rules[2].background_allowed_cpu_time_percent, 50) << "the copy is gone";
  EXPECT_EQ(section().rules[0].visible_window_allowed_cpu_time_percent, 50);
}

TEST_F(LimiterPage, SaveAfterThePanelShortenedTheListLeavesTheListAsItIs) {
  send(Message::OpenRuleEditor{2});
  send(Message::SetRuleTierMode{2, 2, TriState::Disabled});
  // The process details panel removes rule 0 meanwhile.
  edit_profile(
      [](Settings& s) { s.cpu_limiter.rules.erase(s.cpu_limiter.rules.begin()); });
  const std::vector<CpuLimiterRule> rules = section().rules;
  send(Message::SaveRuleEditor{});
  EXPECT_FALSE(page().editor_open());
  EXPECT_EQ(section().rules, rules);
}

TEST_F(LimiterPage, ThePanelsTierEditsReachTheLiveRuleAndDropOnlyThatDraft) {
  for (bool editor_open : {false, true}) {
    SCOPED_TRACE(editor_open ? "editor open on another rule" : "editor closed");
    send(Message::PercentDraftChanged{1, "35", 2});
    send(Message::PercentDraftChanged{1, "36", 1});
    if (editor_open) send(Message::OpenRuleEditor{0});
    panel_edit(Message{Message::SetRuleTierPercent{1, 50, 2}});
    EXPECT_EQ(section().rules[1].background_allowed_cpu_time_percent, 50);
    EXPECT_FALSE(draft_of("C:\\Apps\\b.exe", 2)) << "the page shows what Save writes";
    EXPECT_EQ(draft_of("C:\\Apps\\b.exe", 1), "36");
    panel_edit(Message{Message::SetRuleTierMode{1, 1, TriState::Disabled}});
    EXPECT_EQ(section().rules[1].visible_window_mode, TriState::Disabled);
    EXPECT_FALSE(draft_of("C:\\Apps\\b.exe", 1));
    if (editor_open) {
      EXPECT_EQ((*page().editor_copy)[1].background_allowed_cpu_time_percent, 35)
          << "the editor's copy is not the panel's";
      send(Message::SaveRuleEditor{});
      EXPECT_EQ(section().rules[1].background_allowed_cpu_time_percent, 50);
    }
    send(Message::SetRuleTierMode{1, 1, TriState::Default});
  }
}

TEST_F(LimiterPage, RuleStatusFollowsTheSwitchesThenWhatTheRuntimePublished) {
  auto status_of = [&](std::size_t rule, bool switched_on = true) {
    return std::string(cpu_limiter_rule_status(state().paths, section().rules[rule], switched_on,
                                               state().snapshot.status->cpu_limiter));
  };
  publish([](CpuLimiterStatus& s) {
    s.enabled = true;
    s.limited_paths = {"C:\\Apps\\a.exe", "C:\\Apps\\b.exe"};
    s.failed_paths = {"C:\\Apps\\b.exe"};
  });
  EXPECT_EQ(status_of(0), "common.applied");
  EXPECT_EQ(status_of(1), "common.error") << "a failure outranks the limit";
  EXPECT_EQ(status_of(2), "common.waiting");
  EXPECT_EQ(status_of(0, false), "common.inactive");
  // A rule whose running process the gate refused shows the gate's reason in place of waiting,
  // however the refused path is spelled; a limit or a failure still outranks it.
  publish([](CpuLimiterStatus& s) {
    s.enabled = true;
    s.limited_paths = {"C:\\Apps\\a.exe"};
    s.failed_paths = {"C:\\Apps\\b.exe"};
    s.refused_paths = {{"C:\\Apps\\a.exe", std::string(kProtectedProcessRefusal)},
                       {"C:\\Apps\\b.exe", std::string(kProtectedProcessRefusal)},
                       {"C:/Apps/c.exe", std::string(kCriticalProcessRefusal)}};
  });
  EXPECT_EQ(status_of(0), "common.applied");
  EXPECT_EQ(status_of(1), "common.error");
  EXPECT_EQ(status_of(2), "common.refusal_critical");
  EXPECT_EQ(status_of(2, false), "common.inactive");
  EXPECT_TRUE(shows("Critical or unverifiable processes cannot be modified."));
  publish([](CpuLimiterStatus& s) {
    s.enabled = false;
    s.failed_paths = {"C:\\Apps\\b.exe"};
  });
  EXPECT_EQ(status_of(0), "common.unknown");
  EXPECT_EQ(status_of(1), "common.error");
  // The master switch counts on the page, not in the editor.
  state().settings.edit_draft([](Settings& s) { s.general.enabled = false; });
  // The side panel's own "Inactive" is not a rule's.
  state().side_panel_collapsed = true;
  send(Message::OpenRuleEditor{1});
  const std::vector<std::string> drawn = texts();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "Inactive"), 3) << "the page behind";
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "Error"), 1) << "the editor";
}

TEST_F(LimiterPage, AddTakesOneRuleForEachAddableExecutable) {
  ASSERT_EQ(section().rules.size(), 3u);
  const CpuLimiterRule& rule = section().rules[0];
  EXPECT_TRUE(rule.enabled);
  EXPECT_EQ(rule.focus_mode, TriState::Default);
  EXPECT_EQ(rule.background_allowed_cpu_time_percent, 50);
  for (const char* text : {"C:/APPS/A.EXE", "a.exe", "C:\\Windows\\explorer.exe",
                           "C:\\Windows\\System32\\RuntimeBroker.exe"}) {
    send(Message::SearchChanged{text});
    send(Message::AddRule{});
    EXPECT_EQ(section().rules.size(), 3u) << text;
  }
  send(Message::SearchChanged{"  C:/Apps/Tool.exe  "});
  send(Message::AddRule{});
  ASSERT_EQ(section().rules.size(), 4u);
  EXPECT_EQ(section().rules[3].executable_path, "C:\\Apps\\Tool.exe");
  EXPECT_TRUE(shows("Follow Default"));
  // Removing a rule takes its drafts; the rules after it move up with theirs.
  send(Message::PercentDraftChanged{1, "12", 0});
  send(Message::PercentDraftChanged{2, "13", 0});
  send(Message::RemoveRule{1});
  send(Message::RemoveRule{9});
  ASSERT_EQ(section().rules.size(), 3u);
  EXPECT_FALSE(draft_of("C:\\Apps\\b.exe", 0));
  EXPECT_EQ(draft_of("C:\\Apps\\c.exe", 0), "13");
  EXPECT_EQ(section().rules[1].focus_allowed_cpu_time_percent, 13);
  send(Message::PercentDraftChanged{9, "14", 0});
  send(Message::SetRuleTierPercent{9, 14, 0});
  EXPECT_FALSE(draft_of("", 0)) << "a rule past the list keeps no text, not as a default either";
  EXPECT_EQ(draft_of("C:\\Apps\\c.exe", 0), "13");
  EXPECT_EQ(section().rules[1].focus_allowed_cpu_time_percent, 13);
}

}  // namespace
}  // namespace quellmark::testing
