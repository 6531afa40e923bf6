// The Background Efficiency page through the shell: the switches and modes by scope, a scope byte
// past the three ignored, rules removed by their exact path, and the safe list guarding Add at
// every aggressiveness.

#include <string>
#include <vector>

#include "ui/pages/shared/feature_page_fixture.h"

namespace quellmark::testing {
namespace {

using Message = BackgroundEfficiencyMessage;

// Each test sends page messages through the shell, then reads the outcome from the edited
// settings, the page state or the drawn texts. Settings and page state are checked apart because a
// message may touch just one of them: opening a section changes the page state, while a mode or a
// rule changes the settings. Modes and the enabled switch address a rule by its index, but removal
// goes by its path, so the order of edits and removals matters.
class EfficiencyPage : public FeaturePage {
 protected:
  void SetUp() override { start(Page::BackgroundEfficiency); }
  template <class M>
  void send(M m) {
    ui.send(msg::BackgroundEfficiency{{std::move(m)}});
  }
  const BackgroundEfficiencySettings& section() { return edited().background_efficiency; }
  // Add works on the text the search field holds, so the search message has to go first. An
  // accepted path clears the field; a refused one stays in it.
  void add(const std::string& text) {
    send(Message::SearchChanged{text});
    send(Message::AddRule{});
  }
};

TEST_F(EfficiencyPage, ScopesPastTheThreeChangeNothing) {
  // A copy, because section() returns a reference and the comparison below needs the values from
  // before the messages.
  const BackgroundEfficiencySettings before = section();
  for (std::uint8_t scope : {3, 255}) {
    send(Message::ToggleSection{scope});
    send(Message::SetEfficiencyMode{scope, false});
    send(Message::SetDetection{scope, true});
  }
  // Scope 2 is valid for sections and modes but has no detection switch, so this too must leave
  // the settings equal.
  send(Message::SetDetection{2, true});
  EXPECT_EQ(section(), before);
  EXPECT_EQ(state().background_efficiency_page.expanded, (std::array<bool, 3>{}));

  send(Message::SetEfficiencyMode{0, true});
  send(Message::SetEfficiencyMode{1, true});
  send(Message::SetEfficiencyMode{2, false});
  send(Message::SetDetection{1, true});
  // Two toggles leave section 2 closed and one leaves section 0 open, hence {true, false, false}.
  send(Message::ToggleSection{2});
  send(Message::ToggleSection{2});
  send(Message::ToggleSection{0});
  EXPECT_TRUE(section().foreground_efficiency_mode);
  EXPECT_TRUE(section().visible_window_efficiency_mode);
  EXPECT_FALSE(section().background_efficiency_mode);
  EXPECT_TRUE(section().visible_window_detection_enabled);
  EXPECT_EQ(state().background_efficiency_page.expanded, (std::array<bool, 3>{true, false, false}));
}

TEST_F(EfficiencyPage, TheSafeListGuardsAddWhateverTheAggressiveness) {
  send(Message::SetAggressiveness{EfficiencyAggressiveness::Aggressive});
  // Two full paths on the safe list, one in other case, and a bare file name that is no full path.
  for (const char* text : {"C:\\Windows\\EXPLORER.EXE", "C:\\Windows\\SearchHost.exe", "tool.exe"}) {
    add(text);
    EXPECT_TRUE(section().custom_rules.empty()) << text;
    EXPECT_EQ(state().background_efficiency_page.search_text, text);
  }
  // Blanks at the ends are dropped and slashes become backslashes before the path is stored.
  add(" C:/Apps/Tool.exe ");
  ASSERT_EQ(section().custom_rules.size(), 1u);
  const BackgroundEfficiencyRule& rule = section().custom_rules[0];
  EXPECT_EQ(rule.executable_path, "C:\\Apps\\Tool.exe");
  EXPECT_TRUE(rule.enabled);
  EXPECT_EQ(rule.focus_efficiency_mode, TriState::Default);
  EXPECT_EQ(rule.background_efficiency_mode, TriState::Default);
  EXPECT_EQ(state().background_efficiency_page.search_text, "");
  add("C:\\APPS\\TOOL.EXE");
  EXPECT_EQ(section().custom_rules.size(), 1u) << "the same file in other case";
}

TEST_F(EfficiencyPage, RemoveTakesExactlyThePathGivenAndModesNameTheirScope) {
  // Two spellings of one file can only come from a file written by hand.
  edit_profile([](Settings& s) {
    s.background_efficiency.custom_rules = {
        {true, "C:\\Apps\\Tool.exe", TriState::Default, TriState::Default, TriState::Default},
        {true, "C:\\apps\\tool.exe", TriState::Default, TriState::Default, TriState::Default},
        {true, "C:\\Apps\\Tool.exe", TriState::Default, TriState::Default, TriState::Default},
        {true, "D:\\Other.exe", TriState::Default, TriState::Default, TriState::Default}};
  });
  // The arguments are rule index, scope and mode. These go before the removal, which moves the D:
  // rule from index 3 to 1. Scope 3 and index 9 are out of range and must change nothing.
  send(Message::SetRuleMode{3, 1, TriState::Disabled});
  send(Message::SetRuleMode{3, 2, TriState::Enabled});
  send(Message::SetRuleMode{3, 3, TriState::Enabled});
  send(Message::SetRuleMode{9, 0, TriState::Enabled});
  send(Message::SetRuleEnabled{9, false});
  // Takes both exact matches, indexes 0 and 2, and leaves the lower-case spelling.
  send(Message::RemoveRule{"C:\\Apps\\Tool.exe"});
  ASSERT_EQ(section().custom_rules.size(), 2u);
  EXPECT_EQ(section().custom_rules[0].executable_path, "C:\\apps\\tool.exe");
  const BackgroundEfficiencyRule& other = section().custom_rules[1];
  EXPECT_EQ(other.focus_efficiency_mode, TriState::Default);
  EXPECT_EQ(other.visible_window_efficiency_mode, TriState::Disabled);
  EXPECT_EQ(other.background_efficiency_mode, TriState::Enabled);
  // Differs from the stored path in case, so nothing is removed, although Add treats such
  // spellings as one file.
  send(Message::RemoveRule{"d:\\other.exe"});
  EXPECT_EQ(section().custom_rules.size(), 2u);
}

TEST_F(EfficiencyPage, TheSectionsShowTheirSwitchesAndModesClosedOrOpen) {
  send(Message::SetEnabled{false});
  EXPECT_TRUE(shows("Enable Background Efficiency"));
  EXPECT_TRUE(shows("Foreground Detection"));
  EXPECT_TRUE(shows("Visible Window Detection"));
  // Checked before the toggle below, since opening section 2 brings this text into view.
  EXPECT_FALSE(shows("Efficiency mode"));
  send(Message::ToggleSection{2});
  const std::vector<std::string> drawn = texts();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Efficiency mode"), drawn.end());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Background Efficiency Aggressiveness"),
            drawn.end());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Enabled"), drawn.end())
      << "the background mode is on while the feature is off";
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Safe"), drawn.end());
}

}  // namespace
}  // namespace quellmark::testing
