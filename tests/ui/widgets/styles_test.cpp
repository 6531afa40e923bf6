/*
 * Calls the widget style functions directly with a theme, a status and blend fractions, and checks
 * the colours, borders and radii they return; no widget is built. The fixture picks a theme from
 * its bool parameter, so each case runs once for light and once for dark. Most expected colours
 * are derived from that theme's palette, which lets a palette change without breaking the tests.
 * Computed blends are compared with a tolerance, colours expected straight from the palette mostly
 * by equality.
 */
#include "ui/widgets/styles.h"

#include <gtest/gtest.h>

namespace quellmark::ui {
namespace {

using toolkit::ButtonStatus;
using toolkit::Color;
using toolkit::Theme;
using toolkit::ToggleStatus;

// Blending is float arithmetic, so a result such as 0.6 * 0.25 need not equal 0.15 bit for bit.
// The checks are non-fatal: one wrong channel still lets the others report.
void expect_color(Color got, Color want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 1e-5) << what;
  EXPECT_NEAR(got.g, want.g, 1e-5) << what;
  EXPECT_NEAR(got.b, want.b, 1e-5) << what;
  EXPECT_NEAR(got.a, want.a, 1e-5) << what;
}

class Styles : public ::testing::TestWithParam<bool> {
 protected:
  // True selects dark. Bool() yields false first, so the light theme runs first.
  const Theme& theme() const { return GetParam() ? *Theme::dark() : *Theme::light(); }
  Color primary() const { return theme().palette.primary; }
  Color base_text() const { return theme().extended.background.base.text; }
};

TEST_P(Styles, GhostHalfHoveredFadesPrimaryInAndTheTextOut) {
  const auto a = hover_ghost_style(theme(), ButtonStatus::Active, 0.5f);
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(a.background);
  // Half of the 0.1 alpha that a full hover gives: 0.1 * 0.5 = 0.05.
  expect_color(*a.background, toolkit::with_alpha(primary(), 0.05f), "background");
  expect_color(a.text_color, toolkit::with_alpha(base_text(), 0.9f), "text");
  // Active and hovered give the same blend: the hover cell decides.
  const auto h = hover_ghost_style(theme(), ButtonStatus::Hovered, 0.5f);
  expect_color(*h.background, *a.background, "hovered status");
}

TEST_P(Styles, HoverGhostIsClearAtRestAndATenthOfPrimaryHovered) {
  const auto rest = hover_ghost_style(theme(), ButtonStatus::Active, 0);
  // At rest the style may return no background or a fully transparent one; both count as clear.
  EXPECT_EQ(rest.background.value_or(Color::transparent()).a, 0.0f);
  expect_color(rest.text_color, base_text(), "text at rest");
  const auto hovered = hover_ghost_style(theme(), ButtonStatus::Active, 1);
  expect_color(*hovered.background, toolkit::with_alpha(primary(), 0.1f), "hovered");
  // Hover is 0 here, so the 0.2 alpha comes from the pressed status alone.
  const auto pressed = hover_ghost_style(theme(), ButtonStatus::Pressed, 0);
  expect_color(*pressed.background, toolkit::with_alpha(primary(), 0.2f), "pressed");
}

TEST_P(Styles, TheEndsOfAHoverBlendAreTheLooksOwnAppearances) {
  using Rule = ButtonAppearance (*)(const Theme&, ButtonStatus, float);
  // Pairs each animated rule with the static look it must reach at both ends of the blend. A new
  // animated button style is covered by adding its pair.
  const std::pair<Rule, ButtonLook> rules[] = {
      {hover_ghost_style, ghost_button_style},  {filled_style, filled_look},
      {primary_style, cpu_toggle_selected_style}, {danger_style, danger_look},
      {danger_subtle_style, danger_subtle_look}, {card_button_style, card_look}};
  for (auto [rule, look] : rules) {
    // Hover 0 must match the look for Active, hover 1 the look for Hovered.
    for (auto [h, status] : {std::pair{0.0f, ButtonStatus::Active},
                             std::pair{1.0f, ButtonStatus::Hovered}}) {
      // The status stays Active even at h = 1, so only the fraction can bring in the hovered look.
      const auto got = rule(theme(), ButtonStatus::Active, h);
      const auto want = look(theme(), status);
      // A look without a background is compared as transparent, but the rule itself must return
      // one at both ends, since it is dereferenced.
      expect_color(*got.background, want.background.value_or(Color::transparent()), "bg");
      expect_color(got.text_color, want.text_color, "text");
      EXPECT_EQ(got.border.radius, want.border.radius);
    }
    // Pressed and disabled ignore the hover value.
    for (ButtonStatus s : {ButtonStatus::Pressed, ButtonStatus::Disabled}) {
      // A fraction away from both ends, so a hover value leaking into these statuses would shift
      // the colours.
      const auto got = rule(theme(), s, 0.73f);
      const auto want = look(theme(), s);
      EXPECT_EQ(got.background, want.background);
      expect_color(got.text_color, want.text_color, "pressed or disabled");
    }
  }
}

TEST_P(Styles, MixingFromNoBackgroundKeepsTheHue) {
  const Color target{0.2f, 0.4f, 0.8f, 0.6f};
  // Only the alpha moves: 0.6 * 0.25 = 0.15. Mixing each channel up from zero would give a red of
  // 0.05 instead of 0.2 and darken the start of every fade-in.
  const Color m = toolkit::mix(Color::transparent(), target, 0.25f);
  expect_color(m, Color{0.2f, 0.4f, 0.8f, 0.15f}, "mixed");
}

TEST_P(Styles, SelectionAwareEndsAndHalfway) {
  // The fraction before the hover is the selection. At either end of it the result must follow a
  // single style's hover blend, in the middle (0.4) as well as at rest and fully hovered.
  for (float h : {0.0f, 0.4f, 1.0f}) {
    const auto unselected =
        selection_aware_style(selected_button_style, theme(), ButtonStatus::Active, 0, h);
    const auto subtle = hover_ghost_style(theme(), ButtonStatus::Active, h);
    expect_color(*unselected.background, *subtle.background, "s = 0 is subtle");
    expect_color(unselected.text_color, subtle.text_color, "s = 0 text");
    const auto selected =
        selection_aware_style(selected_button_style, theme(), ButtonStatus::Active, 1, h);
    const auto blended = hover_blend(selected_button_style, theme(), ButtonStatus::Active, h);
    expect_color(*selected.background, *blended.background, "s = 1 is the selected blend");
    expect_color(selected.text_color, blended.text_color, "s = 1 text");
  }
  // Without hover, half selected puts the text midway between the base text colour and primary,
  // channel by channel.
  const auto half =
      selection_aware_style(selected_button_style, theme(), ButtonStatus::Active, 0.5f, 0);
  const Color t = base_text(), p = primary();
  expect_color(half.text_color,
               Color{(t.r + p.r) / 2, (t.g + p.g) / 2, (t.b + p.b) / 2, (t.a + p.a) / 2},
               "halfway text");
}

TEST_P(Styles, ContainerLooks) {
  const auto& e = theme().extended;
  // The bar keeps a background even at 0, only with zero alpha, so it can be dereferenced at both
  // ends.
  EXPECT_EQ(selection_bar_style(theme(), 0).background->a, 0.0f);
  expect_color(*selection_bar_style(theme(), 1).background, primary(), "bar at 1");
  // The flag switches the badge from the plain neutral fill to a 0.15 tint of primary.
  expect_color(*count_badge_style(theme(), true).background, toolkit::with_alpha(primary(), 0.15f),
               "badge of one");
  EXPECT_EQ(count_badge_style(theme(), false).background, e.background.neutral.color);
  EXPECT_EQ(status_pill_style(theme(), "common.inactive").background, e.background.neutral.color);
  EXPECT_EQ(status_pill_style(theme(), "").text_color, e.secondary.base.color);
  EXPECT_EQ(card_style(theme()).border.width, 1);
  EXPECT_EQ(card_style(theme()).border.radius.top_left, 6);
  EXPECT_EQ(panel_style(theme()).border.width, 0);
}

TEST_P(Styles, FieldsAndSwitches) {
  const auto& e = theme().extended;
  const auto disabled = text_input_style(theme(), toolkit::TextInputStatus::Disabled);
  EXPECT_EQ(disabled.background, e.background.weak.color);
  EXPECT_EQ(disabled.value, e.secondary.base.color);
  EXPECT_EQ(text_input_style(theme(), toolkit::TextInputStatus::Focused).border.color,
            e.primary.strong.color);
  // An opened select field takes its border from the palette's primary, whereas a focused text
  // input takes the strong primary shade.
  const auto opened = input_field_style(theme(), SelectFieldStatus::Opened);
  EXPECT_EQ(opened.border.color, primary());
  EXPECT_EQ(opened.background, e.background.weak.color);
  // Disabled drops the border in both positions; the active switch that is off keeps a width of 1.
  for (bool on : {false, true}) {
    EXPECT_EQ(toggle_switch_style(theme(), ToggleStatus::Disabled, on).background_border_width, 0);
  }
  EXPECT_EQ(toggle_switch_style(theme(), ToggleStatus::Active, false).background_border_width, 1);
  const auto box = animated_checkbox_style(theme(), ToggleStatus::Hovered, false, 0.5f);
  expect_color(box.background, toolkit::mix(e.background.weak.color, e.primary.strong.color, 0.5f),
               "half-checked box");
  // The fill is already halfway, yet the icon is still fully transparent.
  EXPECT_EQ(box.icon_color.a, 0.0f);
}

// Names both themes itself instead of using the parameter, as one theme alone could not show the
// difference.
TEST_P(Styles, StatusPillWaitingDiffersBetweenThemes) {
  const auto light = status_pill_style(*Theme::light(), "common.waiting");
  const auto dark = status_pill_style(*Theme::dark(), "common.waiting");
  EXPECT_NE(light.text_color, dark.text_color);
  expect_color(*light.text_color, Color::from_rgb8(145, 101, 0), "light waiting");
}

TEST_P(Styles, SwatchesAndPriorityOptions) {
  for (ButtonStatus s : {ButtonStatus::Pressed, ButtonStatus::Disabled, ButtonStatus::Active}) {
    // Neither the status nor the 0.3 hover may tint the fill: a swatch has to show its own colour
    // exactly.
    const auto swatch = color_swatch_style(theme(), s, 0.3f, 0x336699, true);
    EXPECT_EQ(swatch.border.width, 2);
    EXPECT_EQ(swatch.border.color, theme().palette.text);
    EXPECT_EQ(swatch.background, packed_color(0x336699));
  }
  const Color warn = theme().palette.warning;
  for (ButtonStatus s : {ButtonStatus::Active, ButtonStatus::Hovered, ButtonStatus::Pressed,
                         ButtonStatus::Disabled}) {
    // The text keeps the colour passed in for all four statuses, even disabled.
    expect_color(priority_option_style(theme(), s, 0.5f, false, warn).text_color, warn,
                 "coloured choice");
  }
  // The current value wins over the marked row.
  const auto current = select_option_style(theme(), ButtonStatus::Active, 0, true, 2, 2);
  expect_color(*current.background, toolkit::with_alpha(primary(), 0.15f), "current row");
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, Styles, ::testing::Bool());

}  // namespace
}  // namespace quellmark::ui
