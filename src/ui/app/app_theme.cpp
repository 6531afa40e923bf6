/*
 * Turns the appearance settings and what Windows reports into the toolkit theme the window draws
 * with. The overload taking a source reads Windows' appearance and passes it on, or passes none
 * after a failure, so a theme comes out either way. The other overload picks a colour set, lets
 * the toolkit generate the extended palette from it, then overwrites the levels the application
 * fixes itself. It also switches the interface's animations on or off, so building a theme has an
 * effect beyond its return value.
 */
#include "ui/app/app_theme.h"

#include <cstdio>

#include "ui/widgets/motion.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using toolkit::Color;
using toolkit::Pair;

namespace {

// Colours are packed as 0xRRGGBB. The sets below fill the fields by position, so reordering them
// here changes colours without a compile error.
struct PaletteSet {
  std::uint32_t background, text, success, warning, danger;
  std::uint32_t weaker, weak, neutral, strong, secondary;
};

// In both sets weaker is darker than the background and weak is lighter: here 0x0B0D0F and
// 0x191B1E around 0x0F1011.
constexpr PaletteSet kDark{0x0F1011, 0xF0F0F2, 0xA4DB61, 0xE8B45B, 0xE56D76,
                           0x0B0D0F, 0x191B1E, 0x2C3137, 0x363C43, 0x9199A1};
constexpr PaletteSet kLight{0xF3F4F5, 0x202327, 0x477D23, 0xE8B45B, 0xE56D76,
                            0xEAECEF, 0xFFFFFF, 0xE2E6EA, 0xC5CBD2, 0x5E666F};

}  // namespace

std::shared_ptr<const toolkit::Theme> build_app_theme(
    const GeneralSettings& general, const std::optional<platform::SystemAppearance>& appearance) {
  ui::set_animations_enabled(general.animation_mode == AnimationMode::System
                                 ? appearance && appearance->animations_enabled
                                 : general.animation_mode == AnimationMode::On);
  // Windows' setting counts only in System mode, where light text means a dark theme.
  const bool dark = general.theme_mode == ThemeMode::Dark ||
                    (general.theme_mode == ThemeMode::System && appearance &&
                     !appearance->text_is_dark);
  const PaletteSet& set = dark ? kDark : kLight;
  toolkit::Palette palette;
  palette.background = ui::packed_color(set.background);
  palette.text = ui::packed_color(set.text);
  // A custom colour wins even when Windows' appearance is known; the fallback serves only the
  // system accent.
  palette.primary = ui::packed_color(general.accent.source == AccentSource::Custom
                                         ? general.accent.custom_color
                                     : appearance ? appearance->accent_color
                                                  : kFallbackPrimary);
  palette.success = ui::packed_color(set.success);
  palette.warning = ui::packed_color(set.warning);
  palette.danger = ui::packed_color(set.danger);

  auto theme = std::make_shared<toolkit::Theme>();
  theme->name = "Quellmark";
  theme->palette = palette;
  // Must come before the assignments below, which replace parts of what it generates.
  theme->extended = toolkit::ExtendedPalette::generate(palette);
  theme->extended.is_dark = dark;
  // Pairs a fixed background colour with a text colour that readable picks for it, starting from
  // the preferred one.
  auto level = [&](std::uint32_t rgb, Color text) {
    const Color color = ui::packed_color(rgb);
    return Pair{color, toolkit::readable(color, text)};
  };
  theme->extended.background.weaker = level(set.weaker, palette.text);
  theme->extended.background.weak = level(set.weak, palette.text);
  theme->extended.background.neutral = level(set.neutral, palette.text);
  theme->extended.background.strong = level(set.strong, palette.text);
  theme->extended.secondary.base = level(set.secondary, palette.background);
  // White on the accent, except near-black on a bright accent in the dark theme.
  const Color& p = palette.primary;
  // Perceived brightness from 0 to 1, with green weighing most. The fallback accent 0x35BFFF gives
  // about 157/255, above the 140/255 limit, so it gets near-black text in the dark theme and white
  // in the light one.
  const float luma = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
  const Color on_primary =
      dark && luma >= 140.0f / 255.0f ? ui::packed_color(0x111111) : Color{1, 1, 1, 1};
  theme->extended.primary.base.text = on_primary;
  theme->extended.primary.weak.text = on_primary;
  theme->extended.primary.strong.text = on_primary;
  return theme;
}

std::shared_ptr<const toolkit::Theme> build_app_theme(const GeneralSettings& general,
                                                      platform::AppearanceSource& source) {
  Result<platform::SystemAppearance, std::string> read = source.read_appearance();
  std::optional<platform::SystemAppearance> appearance;
  if (read) {
    appearance = *read;
  } else {
    std::fprintf(stderr, "Unable to read Windows appearance: %s\n", read.error().c_str());
  }
  return build_app_theme(general, appearance);
}

}  // namespace quellmark
