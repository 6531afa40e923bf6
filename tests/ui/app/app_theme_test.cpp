#include "ui/app/app_theme.h"

#include <gtest/gtest.h>

#include "support/fake_tray_shell.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/styles.h"

namespace quellmark {
namespace {

using toolkit::Color;

TEST(AppTheme, PaletteByModeAndAccentBySource) {
  struct Case {
    ThemeMode mode;
    AccentSource source;
    std::uint32_t custom;
    Color background;
    Color primary;
    Color text_on_primary;
  };
  const Color white{1, 1, 1, 1};
  const Color near_black = ui::packed_color(0x111111);
  const Case cases[] = {
      // The system mode counts as light until Windows' appearance is read.
      {ThemeMode::System, AccentSource::Windows, 0x4CC2FF, ui::packed_color(0xF3F4F5),
       ui::packed_color(0x35BFFF), white},
      {ThemeMode::Light, AccentSource::Custom, 0x4CC2FF, ui::packed_color(0xF3F4F5),
       ui::packed_color(0x4CC2FF), white},
      {ThemeMode::Dark, AccentSource::Custom, 0x4CC2FF, ui::packed_color(0x0F1011),
       ui::packed_color(0x4CC2FF), near_black},
      {ThemeMode::Dark, AccentSource::Custom, 0x202020, ui::packed_color(0x0F1011),
       ui::packed_color(0x202020), white},
      {ThemeMode::Dark, AccentSource::Windows, 0x202020, ui::packed_color(0x0F1011),
       ui::packed_color(0x35BFFF), near_black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode) * 10 + static_cast<int>(c.source));
    GeneralSettings general;
    general.theme_mode = c.mode;
    general.accent.source = c.source;
    general.accent.custom_color = c.custom;
    auto theme = build_app_theme(general, std::nullopt);
    EXPECT_EQ(theme->name, "Quellmark");
    EXPECT_EQ(theme->palette.background, c.background);
    EXPECT_EQ(theme->palette.primary, c.primary);
    EXPECT_EQ(theme->extended.primary.base.text, c.text_on_primary);
    EXPECT_EQ(theme->extended.primary.strong.text, c.text_on_primary);
    EXPECT_EQ(theme->extended.is_dark, c.mode == ThemeMode::Dark);
  }
}

TEST(AppTheme, TheOverriddenLevelsAndAnimations) {
  GeneralSettings general;
  general.theme_mode = ThemeMode::Dark;
  general.animation_mode = AnimationMode::On;
  auto dark = build_app_theme(general, std::nullopt);
  EXPECT_EQ(dark->extended.background.weak.color, ui::packed_color(0x191B1E));
  EXPECT_EQ(dark->extended.background.weaker.color, ui::packed_color(0x0B0D0F));
  EXPECT_EQ(dark->extended.secondary.base.color, ui::packed_color(0x9199A1));
  EXPECT_TRUE(ui::animations_enabled());
  general.theme_mode = ThemeMode::Light;
  general.animation_mode = AnimationMode::System;
  auto light = build_app_theme(general, std::nullopt);
  EXPECT_EQ(light->extended.background.weak.color, ui::packed_color(0xFFFFFF));
  EXPECT_EQ(light->extended.background.strong.color, ui::packed_color(0xC5CBD2));
  EXPECT_FALSE(ui::animations_enabled());
}

TEST(AppTheme, FollowsWindowsAppearanceWhenReadable) {
  using platform::SystemAppearance;
  // Windows in light mode has near-black text, in dark mode near-white.
  const SystemAppearance light_mode{platform::text_color_is_dark(128, 128, 127), 0x99EBFF, false};
  const SystemAppearance dark_mode{platform::text_color_is_dark(128, 128, 128), 0x99EBFF, true};
  EXPECT_TRUE(light_mode.text_is_dark) << "383 counts as dark text";
  EXPECT_FALSE(dark_mode.text_is_dark) << "384 does not";
  struct Case {
    const char* what;
    ThemeMode mode;
    AnimationMode animation;
    std::optional<SystemAppearance> appearance;
    std::uint32_t background;
    std::uint32_t primary;
    bool animations;
  };
  const Case cases[] = {
      {"system light", ThemeMode::System, AnimationMode::System, light_mode, 0xF3F4F5, 0x99EBFF,
       false},
      {"system dark", ThemeMode::System, AnimationMode::System, dark_mode, 0x0F1011, 0x99EBFF, true},
      {"forced light", ThemeMode::Light, AnimationMode::Off, dark_mode, 0xF3F4F5, 0x99EBFF, false},
      {"forced on", ThemeMode::Dark, AnimationMode::On, light_mode, 0x0F1011, 0x99EBFF, true},
      {"unreadable system", ThemeMode::System, AnimationMode::System, std::nullopt, 0xF3F4F5,
       0x35BFFF, false},
      {"unreadable dark", ThemeMode::Dark, AnimationMode::System, std::nullopt, 0x0F1011, 0x35BFFF,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeneralSettings general;
    general.theme_mode = c.mode;
    general.animation_mode = c.animation;
    general.accent.source = AccentSource::Windows;
    auto theme = build_app_theme(general, c.appearance);
    EXPECT_EQ(theme->palette.background, ui::packed_color(c.background));
    EXPECT_EQ(theme->palette.primary, ui::packed_color(c.primary));
    EXPECT_EQ(ui::animations_enabled(), c.animations);
  }
}

TEST(AppTheme, AFailedReadIsReportedAndEachBuildReadsAgain) {
  testing::FakeAppearance source;
  source.appearance.reset();
  GeneralSettings general;
  ::testing::internal::CaptureStderr();
  auto fallback = build_app_theme(general, source);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Unable to read Windows appearance: Class not registered\n");
  EXPECT_EQ(fallback->palette.primary, ui::packed_color(0x35BFFF));
  source.appearance = platform::SystemAppearance{false, 0x123456, true};
  auto read = build_app_theme(general, source);
  EXPECT_EQ(read->palette.background, ui::packed_color(0x0F1011));
  EXPECT_EQ(source.reads, 2);
}

}  // namespace
}  // namespace quellmark
