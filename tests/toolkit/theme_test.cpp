/*
 * Checks the theme's derived colours against contrast rules instead of fixed values, then the
 * colour helpers, the scopes and a running program. The palette tests hold the extended colours to
 * the palette they came from, using contrast and luminance, so a palette can be retuned without
 * editing expected numbers. The scope tests rely on nesting: a scope puts its theme or text colour
 * in force and its destructor brings back the previous one. The last test follows a theme from
 * program state into a drawn frame.
 */
#include "toolkit/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "support/toolkit/headless.h"
#include "toolkit/controls.h"

namespace quellmark::toolkit {
namespace {

// Channels are compared one by one within 1e-4, about a fortieth of an 8-bit step, so float
// rounding passes but a visibly different colour does not.
void expect_color_near(Color a, Color b) {
  EXPECT_NEAR(a.r, b.r, 1e-4f);
  EXPECT_NEAR(a.g, b.g, 1e-4f);
  EXPECT_NEAR(a.b, b.b, 1e-4f);
  EXPECT_NEAR(a.a, b.a, 1e-4f);
}

// The order runs from the background outward. The tests below depend on it: index 0 is the base, 1
// the weakest and the last the strongest.
std::vector<Pair> levels(const BackgroundLevels& b) {
  return {b.base, b.weakest, b.weaker, b.weak, b.neutral, b.strong, b.stronger, b.strongest};
}

TEST(ThemePalette, DarkFlagFollowsTheBackground) {
  EXPECT_TRUE(Theme::dark()->extended.is_dark);
  EXPECT_FALSE(Theme::light()->extended.is_dark);
  // Mid grey: black text contrasts more, so it is a light background.
  EXPECT_FALSE(is_dark(Color{0.6f, 0.6f, 0.6f, 1}));
  EXPECT_TRUE(is_dark(Color{0.3f, 0.3f, 0.3f, 1}));
}

TEST(ThemePalette, BackgroundLevelsMoveStepByStepTowardTheText) {
  for (const auto& theme : {Theme::light(), Theme::dark()}) {
    const Palette& p = theme->palette;
    auto all = levels(theme->extended.background);
    expect_color_near(all[0].color, p.background);
    // A colour's contrast with itself is 1, the lowest ratio there is, so the base level can pass
    // the first comparison.
    float previous = 1.0f;
    for (const Pair& level : all) {
      float c = contrast(level.color, p.background);
      EXPECT_GE(c, previous) << theme->name;
      previous = c;
      // Each level stays between the background and the text.
      EXPECT_LT(contrast(level.color, p.text), contrast(p.background, p.text) + 1e-3f);
    }
    // The loop accepts equal neighbours, so a flat ramp would pass it. This strict check requires
    // a real rise from weakest to strongest.
    EXPECT_GT(contrast(all.back().color, p.background), contrast(all[1].color, p.background));
  }
}

TEST(ThemePalette, EveryPairTextIsReadableOrTheBestOfBlackAndWhite) {
  for (const auto& theme : {Theme::light(), Theme::dark()}) {
    const auto& e = theme->extended;
    // Eight background levels plus three shades of five swatches make 23 pairs per theme.
    std::vector<Pair> pairs = levels(e.background);
    for (const Swatch* s : {&e.primary, &e.secondary, &e.success, &e.warning, &e.danger}) {
      pairs.push_back(s->base);
      pairs.push_back(s->weak);
      pairs.push_back(s->strong);
    }
    for (const Pair& pair : pairs) {
      float c = contrast(pair.color, pair.text);
      float best = std::max(contrast(pair.color, {1, 1, 1, 1}), contrast(pair.color, {0, 0, 0, 1}));
      // Exact float equality works here: text that is pure black or white goes through the same
      // computation as best. Any other text colour has to reach 4.5.
      EXPECT_TRUE(c >= 4.5f || c == best) << theme->name << " contrast " << c;
    }
  }
}

TEST(ThemePalette, SwatchesKeepTheirBaseAndLeanAwayFromIt) {
  const auto theme = Theme::dark();
  const auto& p = theme->palette;
  const auto& primary = theme->extended.primary;
  expect_color_near(primary.base.color, p.primary);
  // Weak leans toward the background, strong toward the text.
  EXPECT_LT(contrast(primary.weak.color, p.background), contrast(p.primary, p.background));
  // Less contrast with the text means closer to it, so a smaller ratio is what leaning toward the
  // text looks like.
  EXPECT_LT(contrast(primary.strong.color, p.text), contrast(p.primary, p.text));
  // Secondary is a grey between background and text.
  const Color s = theme->extended.secondary.base.color;
  // This order holds for the dark theme, whose background is darker than its text; a light theme
  // would need both comparisons reversed.
  EXPECT_GT(luminance(s), luminance(p.background));
  EXPECT_LT(luminance(s), luminance(p.text));
}

TEST(ThemeColor, ReadableKeepsThePreferredColourOnlyWhenItReads) {
  const Color light_text = Color::from_rgb8(0xF0, 0xF0, 0xF2);
  const Color dark_bg = Color::from_rgb8(0x0F, 0x10, 0x11);
  expect_color_near(readable(dark_bg, light_text), light_text);
  // Light text on a bright warning colour does not read: black does.
  expect_color_near(readable(Color::from_rgb8(0xE8, 0xB4, 0x5B), light_text), Color{0, 0, 0, 1});
  // The preferred grey nearly matches the background, and on one this dark the fallback is white.
  expect_color_near(readable(Color::from_rgb8(0x20, 0x20, 0x20), Color{0.2f, 0.2f, 0.2f, 1}),
                    Color{1, 1, 1, 1});
}

TEST(ThemeColor, MixInterpolatesPremultipliedColours) {
  struct Case {
    Color a, b;
    float t;
    Color want;
  } cases[] = {
      {{0, 0, 0, 0}, {1, 0, 0, 1}, 0.5f, {1, 0, 0, 0.5f}},  // fading in keeps the hue
      {{0, 0, 1, 1}, {1, 0, 0, 1}, 0.25f, {0.25f, 0, 0.75f, 1}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, 0.5f, {0, 0, 0, 0}},
      {{0, 1, 0, 1}, {1, 0, 0, 0.5f}, 0.5f, {1.0f / 3, 2.0f / 3, 0, 0.75f}},
  };
  // In the last row alpha is (1 + 0.5) / 2 = 0.75. Premultiplied red is 0.5 * 0.5 = 0.25 and green
  // 0.5, and dividing by 0.75 gives 1/3 and 2/3. Two fully transparent colours must give zeros,
  // with no division by a zero alpha.
  for (const auto& c : cases) {
    expect_color_near(mix(c.a, c.b, c.t), c.want);
  }
  // The factor scales the existing alpha, 0.8 * 0.5 = 0.4, and does not replace it.
  expect_color_near(with_alpha({0.1f, 0.2f, 0.3f, 0.8f}, 0.5f), {0.1f, 0.2f, 0.3f, 0.4f});
}

TEST(ThemeScopes, NestAndRestore) {
  // Themes are compared by address, so this also needs Theme::light() to return the same shared
  // object on each call.
  EXPECT_EQ(&current_theme(), Theme::light().get());
  expect_color_near(current_text_color(), Theme::light()->palette.text);
  {
    ThemeScope dark(Theme::dark());
    EXPECT_EQ(&current_theme(), Theme::dark().get());
    expect_color_near(current_text_color(), Theme::dark()->palette.text);
    {
      auto custom = Theme::custom("Mine", Theme::light()->palette);
      ThemeScope inner(custom);
      EXPECT_EQ(current_theme().name, "Mine");
      TextColorScope red(Color{1, 0, 0, 1});
      expect_color_near(current_text_color(), {1, 0, 0, 1});
      {
        TextColorScope blue(Color{0, 0, 1, 1});
        expect_color_near(current_text_color(), {0, 0, 1, 1});
      }
      expect_color_near(current_text_color(), {1, 0, 0, 1});
    }
    EXPECT_EQ(&current_theme(), Theme::dark().get());
    // A null theme leaves the one in force.
    ThemeScope none(nullptr);
    EXPECT_EQ(&current_theme(), Theme::dark().get());
  }
  // The null scope ends before the dark one, so it must also leave the theme alone on its way out.
  EXPECT_EQ(&current_theme(), Theme::light().get());
}

// The application's theme reaches the frame, and replacing it shows in the next frame.
struct UseDark {};
TEST(ThemeRuntime, ReplacedThemeIsDrawnInTheNextFrame) {
  struct State {
    std::shared_ptr<const Theme> theme = Theme::light();
  };
  auto program = std::make_unique<Program<State, UseDark>>(
      [] {
        return std::pair{State{}, Task::none()};
      },
      [](State& s, UseDark) {
        s.theme = Theme::dark();
        return Task::none();
      },
      [](const State&) -> Element { return Button(Text("Go")).on_press(UseDark{}); }, nullptr);
  program->with_theme([](const State& s) { return s.theme; });
  testing::Headless h(std::move(program));
  ASSERT_TRUE(h.frame());
  ASSERT_FALSE(h.renderer.quads.empty());
  expect_color_near(h.renderer.quads[0].background, Theme::light()->extended.primary.base.color);

  // CursorLeft takes the pointer off the button again, so the second frame compares the resting
  // colour and not one that depends on the pointer.
  h.send({CursorMoved{{5, 5}}, ButtonPressed{MouseButton::Left}, ButtonReleased{MouseButton::Left},
          CursorLeft{}});
  // Drops the first frame's recorded calls; quads[0] must come from the second frame.
  h.renderer.clear();
  ASSERT_TRUE(h.frame());
  ASSERT_FALSE(h.renderer.quads.empty());
  expect_color_near(h.renderer.quads[0].background, Theme::dark()->extended.primary.base.color);
  // Outside the frame the default theme is back in force.
  EXPECT_EQ(&current_theme(), Theme::light().get());
}

}  // namespace
}  // namespace quellmark::toolkit
