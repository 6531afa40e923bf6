// The settings and About pages through the shell: the accent grids, the colour editor's Save, the
// drop-downs, and how the shell reads the field texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "ui/app/app_message.h"
#include "ui/app/app_state.h"
#include "ui/pages/settings/state.h"
#include "ui/pages/settings/settings_page_view.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/widget_fixture.h"
#include "support/toolkit/regions.h"
#include "toolkit/layout.h"

namespace quellmark {
namespace {

class SettingsPages : public ::testing::Test {
 protected:
  void SetUp() override { set_current_locale("en"); }
  void TearDown() override { set_current_locale("en"); }
  void start(testing::UiOptions options = testing::quiet_ui_options()) { ui.start(options); }
  void open(Page page) {
    ui.send(msg::NavigateTo{page});
    ui.draw();
  }
  toolkit::Rectangle region(const std::string& id) {
    const auto found = testing::region_of(ui, id);
    EXPECT_TRUE(found) << id;
    return found.value_or(toolkit::Rectangle{});
  }
  void send(SettingsMessage m) {
    ui.send(msg::Settings{std::move(m)});
    ui.draw();
  }
  std::vector<std::string> texts() { return testing::drawn_texts(ui.draw()); }
  bool shows(const std::string& t) {
    const auto all = texts();
    return std::find(all.begin(), all.end(), t) != all.end();
  }
  const Settings& draft() { return ui.state().settings.draft(); }

  testing::UiFixture ui;
};

TEST_F(SettingsPages, SavedColoursRunEightToARow) {
  testing::UiOptions options = testing::quiet_ui_options();
  options.settings.general.accent.custom_colors = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555,
                                                   0x666666, 0x777777, 0x888888, 0x999999};
  start(options);
  open(Page::LanguageAndAppearance);
  EXPECT_FALSE(testing::region_of(ui, "settings.saved.0")) << "the details start closed";
  send({SettingsMessage::ToggleAccentDetails{}});
  ui.advance(std::chrono::milliseconds(300));
  ui.draw();
  std::map<float, int> rows;
  for (int i = 0; i < 9; ++i) ++rows[region("settings.saved." + std::to_string(i)).y];
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.begin()->second, 8);
  EXPECT_EQ(std::prev(rows.end())->second, 1);
  // The built-in palette: six rows of eight.
  std::map<float, int> palette;
  for (int i = 0; i < 48; ++i) ++palette[region("settings.palette." + std::to_string(i)).y];
  EXPECT_EQ(palette.size(), 6u);
  // With the defaults the fields show what is stored.
  EXPECT_TRUE(shows("#4CC2FF"));
}

// A closed section builds none of the saved colours' swatches, however many are kept.
TEST(SettingsPageView, AClosedAccentSectionBuildsNoSavedSwatch) {
  set_current_locale("en");
  const auto tree_nodes = [](bool expanded, std::size_t colors) {
    SettingsPageState ui;
    ui.accent_details_expanded = expanded;
    Settings settings = default_settings();
    for (std::size_t i = 0; i < colors; ++i)
      settings.general.accent.custom_colors.push_back(static_cast<std::uint32_t>(i));
    toolkit::testing::FixedTextMeasurer text;
    ui::testing::Mounted m(settings_page_view(ui, Page::LanguageAndAppearance, settings),
                           toolkit::Size{760, 1600}, text);
    std::size_t count = 0;
    std::vector<const toolkit::Tree*> open{&m.tree()};
    while (!open.empty()) {
      const toolkit::Tree* tree = open.back();
      open.pop_back();
      ++count;
      for (const toolkit::Tree& child : tree->children)
        open.push_back(&child);
    }
    return count;
  };
  EXPECT_EQ(tree_nodes(false, kMaxCustomColors), tree_nodes(false, 0));
  EXPECT_GT(tree_nodes(true, kMaxCustomColors), tree_nodes(true, 0) + kMaxCustomColors);
}

TEST(SettingsPageView, AnInvalidColourDraftDisablesTheEditorsSave) {
  set_current_locale("en");
  struct Case {
    std::optional<std::string> draft;
    bool saves;
  };
  const Case cases[] = {{std::nullopt, true}, {"#12345", false}, {"", false},
                        {"  #abcdef  ", true}, {"a1b2c3", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draft.value_or("no draft"));
    SettingsPageState ui;
    ui.accent_details_expanded = true;
    if (c.draft) ui.drafts.edit(accent_color_field(), *c.draft, 0x4CC2FF);
    toolkit::testing::FixedTextMeasurer text;
    ui::testing::Mounted m(settings_page_view(ui, Page::LanguageAndAppearance, default_settings()),
                           toolkit::Size{760, 1600}, text);
    testing::Regions regions;
    m.element().widget().operate(m.tree(), toolkit::Layout(m.node()), regions);
    ASSERT_TRUE(regions.found.count("settings.color_save"));
    const toolkit::Point at = regions.found.at("settings.color_save").center();
    const Instant now{};
    m.send(toolkit::CursorMoved{at}, toolkit::Cursor::available(at), now);
    m.send(toolkit::ButtonPressed{toolkit::MouseButton::Left}, toolkit::Cursor::available(at), now);
    m.send(toolkit::ButtonReleased{toolkit::MouseButton::Left}, toolkit::Cursor::available(at), now);
    const SettingsMessage* sent =
        m.messages.empty() ? nullptr : m.messages.back().get<SettingsMessage>();
    EXPECT_EQ(sent != nullptr &&
                  std::holds_alternative<SettingsMessage::SaveAccentColorToPalette>(sent->value),
              c.saves);
  }
}

TEST_F(SettingsPages, TheLanguageNamesAreTheSameInBothLanguages) {
  const std::vector<std::string> names = {"English", "\u7E41\u9AD4\u4E2D\u6587\uFF08\u53F0\u7063\uFF09"};
  for (const char* locale : {"en", "zh-TW"}) {
    set_current_locale(locale);
    std::vector<std::string> labels;
    for (const auto& option : language_options()) labels.push_back(option.label);
    EXPECT_EQ(labels, names) << locale;
  }
  set_current_locale("en");
  // Choosing Traditional Chinese switches every text at once, the select's own label stays.
  start();
  open(Page::LanguageAndAppearance);
  send({SettingsMessage::SetLanguage{Language::ZhTw}});
  EXPECT_EQ(*current_locale(), "zh-TW");
  EXPECT_TRUE(shows(names[1]));
  EXPECT_TRUE(shows(translate_or_key("common.theme")));
  EXPECT_NE(translate_or_key("common.theme"), "Theme");
}

// The accent colour's select, beside its section's chevron, lines up with the page's other
// selects: the same width and the same right edge, in either language and window size.
TEST_F(SettingsPages, TheSelectsOfLanguageAndAppearanceLineUp) {
  start();
  for (const char* locale : {"en", "zh-TW"}) {
    for (const float width : {900.0f, 1120.0f}) {
      SCOPED_TRACE(std::string(locale) + " " + std::to_string(static_cast<int>(width)));
      set_current_locale(locale);
      ui.harness().send({toolkit::WindowResized{{width, 760}}});
      open(Page::LanguageAndAppearance);
      const toolkit::Rectangle accent = region("settings.accent_source");
      ASSERT_GT(accent.width, 0);
      for (const char* id : {"settings.language", "settings.theme", "settings.animation"}) {
        const toolkit::Rectangle select = region(id);
        EXPECT_FLOAT_EQ(select.right(), accent.right()) << id;
        EXPECT_FLOAT_EQ(select.width, accent.width) << id;
      }
    }
  }
}

TEST_F(SettingsPages, CtrlWithTheWheelOverTheThemeSelectStepsAndStopsAtTheEnds) {
  start();
  open(Page::LanguageAndAppearance);
  const toolkit::Point over = region("settings.theme").center();
  auto wheel = [&](float lines) {
    ui.harness().send({toolkit::CursorMoved{over},
                       toolkit::ModifiersChanged{toolkit::Modifiers{false, true, false, false}},
                       toolkit::WheelScrolled{toolkit::WheelScrolled::Unit::Lines, 0, lines}});
    ui.draw();
    return draft().general.theme_mode;
  };
  EXPECT_EQ(wheel(-1), ThemeMode::Light);
  // Each step is an edit of the draft, left unsaved.
  EXPECT_TRUE(ui.state().settings.has_unsaved_changes());
  EXPECT_EQ(ui.state().settings.persisted().general.theme_mode, ThemeMode::System);
  EXPECT_EQ(wheel(-1), ThemeMode::Dark);
  EXPECT_EQ(wheel(-1), ThemeMode::Dark);
  EXPECT_EQ(wheel(1), ThemeMode::Light);
  EXPECT_EQ(wheel(1), ThemeMode::System);
  EXPECT_EQ(wheel(1), ThemeMode::System);
}

TEST_F(SettingsPages, TogglesAndTheAboutPage) {
  start();
  open(Page::QuellmarkBehaviour);
  // The master switch here is an ordinary draft edit, saved only with Save.
  testing::click(ui, region("settings.flag.0"));
  EXPECT_FALSE(draft().general.enabled);
  EXPECT_TRUE(ui.state().settings.persisted().general.enabled);
  EXPECT_TRUE(shows("3"));  // the stored threshold

  open(Page::About);
  EXPECT_TRUE(shows("-"));
  EXPECT_TRUE(shows("0.9.1-alpha"));
  EXPECT_FALSE(testing::region_of(ui, "about.download"));
  EXPECT_FALSE(testing::region_of(ui, "about.update_state"));
  // While a check runs its button rests; a result with a release offers the download.
  ASSERT_TRUE(begin_update_check(ui.state().settings_ui, false));
  ui.draw();
  const std::size_t threads = ui.threads.starts().size();
  testing::click(ui, region("about.check"));
  EXPECT_EQ(ui.threads.starts().size(), threads);
  send({SettingsMessage::UpdateCheckResult{
      draft().general.update_channel,
      std::make_shared<const Result<ReleaseInfo, std::string>>(
          ReleaseInfo{"1.0.0", "https://github.com/Harnwicke/Quellmark/releases/tag/v1.0.0"})}});
  EXPECT_TRUE(shows("1.0.0"));
  EXPECT_TRUE(testing::region_of(ui, "about.download"));
  EXPECT_TRUE(shows(translate_or_key("about.old")));
  EXPECT_FALSE(ui.state().settings_ui.update_notice_visible);  // a manual check raises none
}

TEST(SettingsFieldTexts, TheShellsRulesWhereTheyDifferFromThePagesOwn) {
  // The shell's reading holds: a "+" and five digits read as a colour (its number reader takes
  // the sign); the pages' own rule would refuse it.
  struct Colour {
    const char* text;
    std::optional<std::uint32_t> color;
  };
  const Colour colours[] = {
      {"+4cc2f", 0x4CC2F},       {"#+4cc2f", 0x4CC2F}, {"4cc2f", std::nullopt},
      {"##4cc2ff", std::nullopt}, {"#4CC2FF", 0x4CC2FF}, {"\u00A04cc2ff\u3000", 0x4CC2FF},
  };
  for (const Colour& c : colours)
    EXPECT_EQ(parse_accent_color_text(c.text), c.color) << c.text;
  struct Threshold {
    const char* text;
    std::optional<std::uint8_t> value;
  };
  const Threshold thresholds[] = {{"007", 7},   {"+7", 7},  {"0000000000000000000000100", 100},
                                  {"0", std::nullopt}, {"101", std::nullopt}, {"+", std::nullopt},
                                  {"-7", std::nullopt}, {"", std::nullopt}, {"256", std::nullopt}};
  for (const Threshold& t : thresholds)
    EXPECT_EQ(parse_suppression_threshold_text(t.text), t.value) << t.text;
}

}  // namespace
}  // namespace quellmark
