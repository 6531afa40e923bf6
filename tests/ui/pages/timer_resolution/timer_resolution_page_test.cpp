// The Timer Resolution page through the shell: one rule's typed value counts at once while the
// field keeps the text, within what the runtime reports as supported; an unreadable text holds
// Save back until it is mended or a rule goes.

#include <memory>
#include <string>
#include <vector>

#include "ui/pages/shared/feature_page_fixture.h"

namespace quellmark::testing {
namespace {

using Message = TimerResolutionMessage;

class TimerResolutionPage : public FeaturePage {
 protected:
  void SetUp() override {
    start(Page::TimerResolution);
    for (const char* path : {"C:\\Games\\a.exe", "C:\\Games\\b.exe"}) {
      send(Message::ExecutablePathChanged{path});
      send(Message::AddRule{});
    }
  }
  template <class M>
  void send(M m) {
    ui.send(msg::TimerResolution{{std::move(m)}});
  }
  const TimerResolutionSettings& section() { return edited().timer_resolution; }
  const ui::FieldDrafts& drafts() { return state().timer_resolution_page.drafts; }
  // The supported range as the runtime last published it.
  void publish_range(std::uint32_t minimum, std::uint32_t maximum) {
    publish_status([&](RuntimeStatus& status) {
      status.timer_resolution.minimum_supported = minimum;
      status.timer_resolution.maximum_supported = maximum;
    });
  }
};

TEST_F(TimerResolutionPage, ATypedValueCountsAtOnceAndTheFieldKeepsTheText) {
  ASSERT_EQ(section().rules.size(), 2u);
  EXPECT_EQ(section().rules[0].desired_100ns, 10000u);
  EXPECT_TRUE(section().rules[0].enabled);
  send(Message::RuleValueChanged{"2", 0});
  EXPECT_EQ(section().rules[0].desired_100ns, 20000u);
  EXPECT_EQ(drafts().shown(timer_resolution_value_id(0), "none"), "2");
  EXPECT_EQ(drafts().find(timer_resolution_value_id(1)), nullptr);
  const std::vector<std::string> drawn = texts();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "2"), drawn.end());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "1.00"), drawn.end()) << "the other rule";
  // Enter on another rule's field does nothing; on this one it drops the draft.
  send(Message::CommitRuleValue{1});
  EXPECT_FALSE(drafts().empty());
  send(Message::CommitRuleValue{0});
  EXPECT_TRUE(drafts().empty());
  EXPECT_TRUE(shows("2.00"));
}

TEST_F(TimerResolutionPage, TheRuntimesRangeBoundsWhatIsStored) {
  struct Case {
    const char* text;
    std::uint32_t stored;
  };
  // No range published: 0.1 ms to 1 s, whole milliseconds.
  for (const Case& c : {Case{"0.5", 10000}, Case{"1.2 ms", 20000}, Case{"1.2MS", 20000},
                        Case{"5000", 10000000}}) {
    send(Message::RuleValueChanged{c.text, 0});
    EXPECT_EQ(section().rules[0].desired_100ns, c.stored) << c.text;
  }
  publish_range(5000, 156250);
  send(Message::RuleValueChanged{"20", 0});
  EXPECT_EQ(section().rules[0].desired_100ns, 156250u);
  // A text that is not a positive number gives back what the rule held when typing began, and
  // after Enter took a value, that value.
  for (std::uint32_t held : {10000u, 156250u}) {
    if (held == 156250u) {
      send(Message::RuleValueChanged{"20", 0});
      send(Message::CommitRuleValue{0});
      ASSERT_TRUE(drafts().empty());
    }
    for (const char* text : {"0", "-3", "abc", ""}) {
      send(Message::RuleValueChanged{text, 0});
      EXPECT_EQ(section().rules[0].desired_100ns, held) << text;
    }
  }
}

TEST_F(TimerResolutionPage, LettersHoldSaveBackUntilARuleIsRemoved) {
  send(Message::RuleValueChanged{"abc", 0});
  EXPECT_EQ(section().rules[0].desired_100ns, 10000u);
  const std::size_t before = saves();
  ui.send(msg::Save{});
  EXPECT_EQ(saves(), before);
  EXPECT_EQ(state().status, translate_or_key("unsaved.message"));
  // Typing into another rule drops the first one's draft; that rule keeps its value.
  send(Message::RuleValueChanged{"xyz", 1});
  EXPECT_EQ(drafts().find(timer_resolution_value_id(0)), nullptr);
  EXPECT_NE(drafts().find(timer_resolution_value_id(1)), nullptr);
  send(Message::RemoveRule{7});
  EXPECT_FALSE(drafts().empty());
  send(Message::RemoveRule{0});
  EXPECT_TRUE(drafts().empty());
  ASSERT_EQ(section().rules.size(), 1u);
  EXPECT_EQ(section().rules[0].executable_path, "C:\\Games\\b.exe");
  ui.send(msg::Save{});
  EXPECT_EQ(saves(), before + 1);
}

TEST_F(TimerResolutionPage, AddTakesAbsolutePathsNoRuleNamesYet) {
  for (const char* text : {"C:/GAMES/A.EXE", "relative.exe", ""}) {
    send(Message::ExecutablePathChanged{text});
    send(Message::AddRule{});
    EXPECT_EQ(section().rules.size(), 2u) << text;
  }
  EXPECT_EQ(state().timer_resolution_page.executable_path_input, "");
  send(Message::ExecutablePathChanged{" D:/Tools/c.exe "});
  send(Message::AddRule{});
  ASSERT_EQ(section().rules.size(), 3u);
  EXPECT_EQ(section().rules[2].executable_path, "D:\\Tools\\c.exe");
}

TEST_F(TimerResolutionPage, TheRequestAndTheFailureTheRuntimeReportsFollowTheRules) {
  EXPECT_FALSE(shows("Quellmark request: 1.00 ms"));
  publish_status([](RuntimeStatus& status) {
    status.timer_resolution.current_request = 10000;
    status.timer_resolution.error = "The timer resolution request failed.";
  });
  EXPECT_TRUE(shows("Quellmark request: 1.00 ms"));
  EXPECT_TRUE(shows("The timer resolution request failed."));
}

}  // namespace
}  // namespace quellmark::testing
