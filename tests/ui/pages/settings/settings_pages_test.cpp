#include "ui/pages/settings/state.h"

#include <gtest/gtest.h>

#include "settings/settings_reader.h"
#include "settings/settings_writer.h"
#include "ui/strings/strings.h"

namespace quellmark {
namespace {

using M = SettingsMessage;

TEST(SettingsMessages, CustomColourTexts) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> color;
  };
  const Case cases[] = {
      {"#4cc2ff", 0x4CC2FF}, {"4CC2FF", 0x4CC2FF}, {"  #4cc2ff  ", 0x4CC2FF}, {" 4CC2FF\t", 0x4CC2FF},
      {"+4cc2f", 0x4CC2F},   {"#4cc2f", std::nullopt}, {"#4cc2ff0", std::nullopt},
      {"4cc2fg", std::nullopt}, {"##4cc2f", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SettingsPageState ui;
    Settings draft = default_settings();
    update_settings(ui, draft, M{M::AccentColorTextChanged{c.text}});
    EXPECT_EQ(ui.drafts.shown(accent_color_field().key, "none"), std::string(c.text));
    if (c.color) {
      EXPECT_EQ(draft.general.accent.custom_color, *c.color);
      EXPECT_EQ(draft.general.accent.source, AccentSource::Custom);
      EXPECT_FALSE(has_invalid_ui_preference_draft(ui));
    } else {
      EXPECT_EQ(draft.general.accent.custom_color, 0x4CC2FFu);
      EXPECT_EQ(draft.general.accent.source, AccentSource::Windows);
      EXPECT_TRUE(has_invalid_ui_preference_draft(ui));
    }
  }
}

TEST(SettingsMessages, FailureThresholdTexts) {
  struct Case {
    const char* text;
    std::optional<std::uint8_t> stored;
  };
  const Case cases[] = {{"100", 100}, {"7", 7}, {"+7", 7}, {"0", std::nullopt},
                        {"101", std::nullopt}, {"seven", std::nullopt}, {" 7", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SettingsPageState ui;
    Settings draft = default_settings();
    update_settings(ui, draft,
                    M{M::SuppressionThresholdChanged{c.text}});
    EXPECT_EQ(draft.advanced.execution_failure_suppression_threshold, c.stored.value_or(3));
    EXPECT_EQ(has_invalid_ui_preference_draft(ui), !c.stored);
  }
}

TEST(SettingsMessages, PaletteEditsMoveTheAccentAndDropLaterDuplicates) {
  auto replace = [](std::uint32_t old_color, std::uint32_t new_color) {
    return M{M::PaletteColorPicked{old_color, new_color}};
  };
  SettingsPageState ui;
  Settings draft = default_settings();
  AccentSettings& accent = draft.general.accent;
  accent.source = AccentSource::Custom;
  accent.custom_color = 0x222222;
  accent.custom_colors = {0x111111, 0x222222, 0x333333};

  update_settings(ui, draft, replace(0x222222, 0x444444));
  EXPECT_EQ(accent.custom_colors, (std::vector<std::uint32_t>{0x111111, 0x444444, 0x333333}));
  EXPECT_EQ(accent.custom_color, 0x444444u);  // the accent was that entry

  update_settings(ui, draft, replace(0x111111, 0x333333));
  EXPECT_EQ(accent.custom_colors, (std::vector<std::uint32_t>{0x333333, 0x444444}));
  EXPECT_EQ(accent.custom_color, 0x444444u);

  update_settings(ui, draft, replace(0x999999, 0x000000));  // not in the palette
  EXPECT_EQ(accent.custom_colors, (std::vector<std::uint32_t>{0x333333, 0x444444}));

  // Adding puts the accent last, once; an invalid colour text adds nothing.
  update_settings(ui, draft, M{M::SaveAccentColorToPalette{}});
  EXPECT_EQ(accent.custom_colors, (std::vector<std::uint32_t>{0x333333, 0x444444}));
  update_settings(ui, draft, M{M::AccentColorTextChanged{"#123"}});
  update_settings(ui, draft, M{M::SaveAccentColorToPalette{}});
  EXPECT_EQ(accent.custom_colors.size(), 2u);

  update_settings(ui, draft, M{M::RemovePaletteColor{5}});
  EXPECT_EQ(accent.custom_colors.size(), 2u);
  update_settings(ui, draft, M{M::RemovePaletteColor{0}});
  EXPECT_EQ(accent.custom_colors, std::vector<std::uint32_t>{0x444444});
}

// A palette may hold a colour more than once (an older file, an edit); saving that colour
// leaves it once, at the end.
TEST(SettingsMessages, SavingTheAccentDropsEveryEqualEntryBeforeAddingIt) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> palette, saved;
  };
  const Case cases[] = {
      {"twice, apart",
       {0x111111, 0x4CC2FF, 0x222222, 0x4CC2FF, 0x333333},
       {0x111111, 0x222222, 0x333333, 0x4CC2FF}},
      {"twice, side by side", {0x4CC2FF, 0x4CC2FF, 0x111111}, {0x111111, 0x4CC2FF}},
      {"last already, and first", {0x4CC2FF, 0x111111, 0x4CC2FF}, {0x111111, 0x4CC2FF}},
      {"not there", {0x111111}, {0x111111, 0x4CC2FF}},
  };
  for (const Case& c : cases) {
    SettingsPageState ui;
    Settings draft = default_settings();
    draft.general.accent.source = AccentSource::Custom;
    draft.general.accent.custom_color = 0x4CC2FF;
    draft.general.accent.custom_colors = c.palette;
    update_settings(ui, draft, M{M::SaveAccentColorToPalette{}});
    EXPECT_EQ(draft.general.accent.custom_colors, c.saved) << c.what;
    EXPECT_EQ(draft.general.accent.custom_color, 0x4CC2FFu) << c.what;
  }
}

TEST(SettingsMessages, AFullPaletteLetsItsOldestColourGoAndStaysReadable) {
  SettingsPageState ui;
  Settings draft = default_settings();
  AccentSettings& accent = draft.general.accent;
  for (std::uint32_t i = 0; i < kMaxCustomColors; ++i)
    accent.custom_colors.push_back(0x100 + i);
  accent.custom_color = 0xABCDEF;
  update_settings(ui, draft, M{M::SaveAccentColorToPalette{}});
  ASSERT_EQ(accent.custom_colors.size(), kMaxCustomColors);
  EXPECT_EQ(accent.custom_colors.front(), 0x101u);  // the oldest went
  EXPECT_EQ(accent.custom_colors.back(), 0xABCDEFu);
  // Saving a colour already kept moves it last and lets nothing else go.
  accent.custom_color = 0x120;
  update_settings(ui, draft, M{M::SaveAccentColorToPalette{}});
  ASSERT_EQ(accent.custom_colors.size(), kMaxCustomColors);
  EXPECT_EQ(accent.custom_colors.front(), 0x101u);
  EXPECT_EQ(accent.custom_colors.back(), 0x120u);
  // What the page leaves, the program reads back.
  Result<std::string> written = settings_toml_text(draft);
  ASSERT_TRUE(written) << written.error().message;
  Result<Settings> read = parse_settings_toml("settings.toml", *written);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->general.accent.custom_colors, accent.custom_colors);
}

TEST(SettingsMessages, AnEditOfAnotherEntryLeavesTheAccent) {
  SettingsPageState ui;
  Settings draft = default_settings();
  draft.general.accent.source = AccentSource::Windows;
  draft.general.accent.custom_color = 0x222222;
  draft.general.accent.custom_colors = {0x222222};
  update_settings(ui, draft, M{M::PaletteColorPicked{0x222222, 0x555555}});
  EXPECT_EQ(draft.general.accent.custom_color, 0x222222u);
  EXPECT_EQ(draft.general.accent.source, AccentSource::Windows);
}

TEST(SettingsMessages, UpdateCheckResultsByChannelAndKind) {
  auto result = [](UpdateChannel channel, Result<ReleaseInfo, std::string> r) {
    return M{M::UpdateCheckResult{
        channel, std::make_shared<const Result<ReleaseInfo, std::string>>(std::move(r))}};
  };
  const ReleaseInfo newer{"1.0.0", "https://example.org/tag/v1.0.0"};
  {
    SettingsPageState ui;
    ASSERT_TRUE(begin_update_check(ui, true));
    EXPECT_FALSE(begin_update_check(ui, false));  // one at a time
    update_ui(ui, UpdateChannel::Stable, result(UpdateChannel::Stable, newer));
    EXPECT_FALSE(ui.update_check_running);
    EXPECT_TRUE(ui.update_notice_visible);  // only after the start-up check
    EXPECT_EQ(ui.latest_version, "1.0.0");
  }
  {
    SettingsPageState ui;
    ASSERT_TRUE(begin_update_check(ui, false));
    update_ui(ui, UpdateChannel::Stable, result(UpdateChannel::Stable, newer));
    EXPECT_FALSE(ui.update_notice_visible);
    EXPECT_EQ(ui.release_url, newer.release_link);
  }
  {
    // The channel changed while the check ran: the result is dropped.
    SettingsPageState ui;
    ASSERT_TRUE(begin_update_check(ui, false));
    update_ui(ui, UpdateChannel::PreRelease, result(UpdateChannel::Stable, newer));
    EXPECT_FALSE(ui.update_check_running);
    EXPECT_FALSE(ui.latest_version);
  }
  {
    SettingsPageState ui;
    ui.latest_version = "0.9.0";
    ASSERT_TRUE(begin_update_check(ui, false));
    update_ui(ui, UpdateChannel::Stable,
              result(UpdateChannel::Stable, Err<std::string>{"Could not check for updates."}));
    EXPECT_EQ(ui.update_error, "Could not check for updates.");
    EXPECT_EQ(ui.latest_version, "0.9.0");
  }
}

TEST(SettingsMessages, FlagsLanguageAndChannel) {
  SettingsPageState ui;
  Settings draft = default_settings();
  update_settings(ui, draft, M{M::SetFlag{SettingsFlag::ShowAdvancedControls, true}});
  EXPECT_TRUE(draft.advanced.show_advanced_controls);
  update_settings(ui, draft, M{M::SetFlag{SettingsFlag::CheckForUpdates, false}});
  EXPECT_FALSE(draft.general.check_for_updates);

  update_settings(ui, draft, M{M::SetLanguage{Language::ZhTw}});
  EXPECT_EQ(*current_locale(), "zh-TW");
  update_settings(ui, draft, M{M::SetLanguage{Language::English}});
  EXPECT_EQ(*current_locale(), "en");

  ui.latest_version = "1.0.0";
  ui.update_notice_visible = true;
  update_settings(ui, draft, M{M::SetUpdateChannel{UpdateChannel::Stable}});
  EXPECT_EQ(draft.general.update_channel, UpdateChannel::Stable);
  EXPECT_FALSE(ui.latest_version);
  EXPECT_FALSE(ui.update_notice_visible);
}

}  // namespace
}  // namespace quellmark
