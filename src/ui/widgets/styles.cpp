/*
 * Turns the theme, a widget's status and animation progress into the colours, borders and radii of
 * containers, fields and buttons. A button look is a plain function of theme and status. The hover
 * functions call a look for its resting and hovered states and blend the two by a progress value,
 * while pressed and disabled skip the hover blend. The rule functions at the end wrap such a style
 * with progress cells into the callable a button takes, reading the cells each time a style is
 * asked for. Nothing is kept between calls, so a theme change shows at the next one.
 */
#include "ui/widgets/styles.h"

#include <algorithm>

namespace quellmark::ui {

using toolkit::Border;
using toolkit::mix;
using toolkit::Radius;
using toolkit::with_alpha;

namespace {

// Straight interpolation of all four channels, opacity included: 0 gives `a` and 1 gives `b`. The
// progress is not clamped, so a value outside 0 to 1 runs past the ends.
Color lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// Darkens for factors below 1 and leaves the opacity as it was.
Color scaled_rgb(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

// Without a text colour the field stays empty, so the style itself names none. Callers with a zero
// border width may pass any colour, as it is replaced by transparent.
ContainerStyle box(std::optional<Color> background, std::optional<Color> text, float border_width,
                   Color border, float radius) {
  ContainerStyle s;
  s.background = background;
  s.text_color = text;
  s.border = Border{border_width > 0 ? border : Color::transparent(), border_width,
                    Radius::all(radius)};
  return s;
}

// A borderless appearance with everything not named here left at its default. The radius of 4 is
// what most looks share; cards pass 6.
ButtonAppearance look(std::optional<Color> background, Color text, float radius = 4) {
  ButtonAppearance a;
  a.background = background;
  a.text_color = text;
  a.border = Border{Color::transparent(), 0, Radius::all(radius)};
  return a;
}

Color base_text(const Theme& t) { return t.extended.background.base.text; }

// A look whose pressed status reads as active and whose disabled status halves both colours.
ButtonAppearance pair_look(const toolkit::Pair& base, const toolkit::Pair& strong,
                           ButtonStatus status) {
  switch (status) {
    case ButtonStatus::Hovered:
      // The text keeps the base colour and does not take the strong pair's, so only the background
      // changes during a hover animation.
      return look(strong.color, base.text);
    case ButtonStatus::Disabled:
      return look(with_alpha(base.color, 0.5f), with_alpha(base.text, 0.5f));
    case ButtonStatus::Active:
    case ButtonStatus::Pressed:
      break;
  }
  // Active and pressed meet here, so pressing a hovered button drops it from the strong colour
  // back to the base one.
  return look(base.color, base.text);
}

// At rest `rest` (or nothing), tinted by `tint` when hovered and more when pressed; the text fades
// a little on hover and by half when disabled.
ButtonAppearance tint_look(const Theme& t, ButtonStatus status, std::optional<Color> rest,
                           Color tint, float hovered, float radius) {
  const Color text = base_text(t);
  switch (status) {
    case ButtonStatus::Hovered:
      // The tint takes the place of `rest` and is not laid over it, so a card loses its solid
      // background while hovered or pressed.
      return look(with_alpha(tint, hovered), with_alpha(text, 0.8f), radius);
    case ButtonStatus::Pressed:
      // The pressed strength is fixed at 0.2, so a caller's `hovered` has to stay below that for a
      // press to look stronger. The callers here use 0.1 and 0.12.
      return look(with_alpha(tint, 0.2f), text, radius);
    case ButtonStatus::Disabled:
      // A disabled button keeps its resting background and shows its state by the text alone.
      return look(rest, with_alpha(text, 0.5f), radius);
    case ButtonStatus::Active:
      break;
  }
  return look(rest, text, radius);
}

}  // namespace

// Reads the number as 0xRRGGBB, each cast keeping the low eight bits. For 0x3366CC the shifts
// leave 0x33, 0x3366 and 0x3366CC, which narrow to 0x33, 0x66 and 0xCC. Anything above the low 24
// bits is dropped.
Color packed_color(std::uint32_t rgb) {
  return Color::from_rgb8(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
}

// --- Icon tints and text colours

Color nav_icon_color(const Theme& t, bool is_current) {
  return is_current ? t.palette.primary : t.extended.secondary.base.color;
}
Color icon_color(const Theme& t) { return t.extended.secondary.base.color; }
Color remove_icon_style(const Theme& t, bool enabled) {
  // A disabled icon falls back to the same secondary colour as ordinary icons.
  return enabled ? t.palette.danger : t.extended.secondary.base.color;
}
Color on_primary_color(const Theme& t) { return t.extended.primary.base.text; }
Color series_primary_color(const Theme& t) { return t.palette.primary; }
// Derived from the primary colour, so the two series stay related in every theme. A primary of
// (0.2, 0.4, 0.8) gives (0.13, 0.26, 0.52) at the same opacity.
Color series_secondary_color(const Theme& t) { return scaled_rgb(t.palette.primary, 0.65f); }
Color theme_pair_color(const Theme& t, std::uint32_t dark, std::uint32_t light) {
  // The dark theme's value comes first in the arguments; swapping the two compiles without
  // complaint, as both are plain integers.
  return packed_color(t.extended.is_dark ? dark : light);
}

// --- Containers

ContainerStyle section_header_style(const Theme& t) {
  return box(std::nullopt, t.extended.secondary.base.color, 0, {}, 0);
}
ContainerStyle panel_style(const Theme& t) {
  return box(t.extended.background.weak.color, std::nullopt, 0, {}, 6);
}
ContainerStyle card_style(const Theme& t) {
  // The same fill and radius as a panel, set apart only by the one-wide border.
  return box(t.extended.background.weak.color, std::nullopt, 1,
             t.extended.background.strong.color, 6);
}
ContainerStyle raised_panel_style(const Theme& t) {
  const auto& b = t.extended.background;
  // The fill depends on the theme's kind: neutral on dark and weak on light, where only the border
  // then tells it from a panel.
  return box(t.extended.is_dark ? b.neutral.color : b.weak.color, std::nullopt, 1, b.strong.color,
             6);
}
ContainerStyle modal_dialog_style(const Theme& t) {
  return box(t.palette.background, std::nullopt, 1, t.extended.background.strong.color, 6);
}
ContainerStyle tooltip_style(const Theme& t) {
  const auto& b = t.extended.background;
  // Names its own text colour along with the background, so the tooltip does not depend on the
  // text colour around it.
  return box(b.weakest.color, b.weakest.text, 1, b.weak.color, 5);
}
ContainerStyle side_panel_style(const Theme& t) {
  return box(t.extended.background.weaker.color, std::nullopt, 0, {}, 0);
}
ContainerStyle selection_bar_style(const Theme& t, float selection) {
  // The selection progress is used directly as the opacity, so the bar fades in as a row becomes
  // selected.
  return box(with_alpha(t.palette.primary, selection), std::nullopt, 0, {}, 2);
}
ContainerStyle segmented_choice_bar_style(const Theme& t) {
  return box(t.palette.primary, std::nullopt, 0, {}, 2);
}
ContainerStyle enabled_dot_style(const Theme& t) {
  return box(t.palette.success, std::nullopt, 0, {}, 2);
}
ContainerStyle power_chip_style(const Theme& t, bool selected) {
  // The explicit optional is needed because a bare colour and `nullopt` have no common type for
  // the conditional.
  return box(selected ? std::optional<Color>(t.palette.primary) : std::nullopt, std::nullopt, 0, {},
             3);
}
ContainerStyle count_badge_style(const Theme& t, bool nonzero) {
  // A count above zero uses the primary colour twice, as text and as its own faint background;
  // zero gets the neutral look.
  if (nonzero) return box(with_alpha(t.palette.primary, 0.15f), t.palette.primary, 0, {}, 4);
  return box(t.extended.background.neutral.color, t.extended.secondary.base.color, 0, {}, 4);
}
// The tone is a key compared as exact text, not a translated label. A key not listed here, the
// empty one included, takes the neutral look at the end, so a new tone needs its own branch to get
// a colour.
ContainerStyle status_pill_style(const Theme& t, std::string_view tone) {
  const bool dark = t.extended.is_dark;
  std::optional<Color> colour;
  if (tone == "common.applied") {
    colour = t.palette.success;
  } else if (tone == "common.error") {
    colour = t.palette.danger;
  } else if (tone == "common.waiting") {
    // The chosen colour also becomes the text on a faint tint of itself, so it must be readable on
    // the theme's background. The light theme therefore has its own fixed value here, and so does
    // the unknown tone.
    colour = dark ? t.palette.warning : Color::from_rgb8(145, 101, 0);
  } else if (tone == "common.unknown") {
    colour = dark ? Color::from_rgb8(137, 174, 210) : Color::from_rgb8(65, 104, 145);
  }
  // No colour chosen means none of the four tones matched.
  if (!colour) {
    return box(t.extended.background.neutral.color, t.extended.secondary.base.color, 0, {}, 4);
  }
  // One colour gives both the text and the 0.15 background, which keeps the two in step for each
  // tone.
  return box(with_alpha(*colour, 0.15f), *colour, 0, {}, 4);
}

// --- Fields and controls

toolkit::TextInputAppearance text_input_style(const Theme& t, toolkit::TextInputStatus status) {
  // Everything is filled in for the resting field first; each status then changes a single thing,
  // either the border or the value's colour.
  const auto& e = t.extended;
  toolkit::TextInputAppearance a;
  a.background = e.background.weak.color;
  a.icon = e.background.weak.text;
  a.placeholder = e.secondary.base.color;
  a.selection = e.primary.weak.color;
  a.value = e.background.base.text;
  Color border = e.background.strong.color;
  switch (status) {
    case toolkit::TextInputStatus::Active:
      break;
    case toolkit::TextInputStatus::Hovered:
      border = e.background.base.text;
      break;
    case toolkit::TextInputStatus::Focused:
      border = e.primary.strong.color;
      break;
    case toolkit::TextInputStatus::Disabled:
      // Only the typed value is dimmed, to the same colour as the placeholder. The border stays as
      // at rest.
      a.value = e.secondary.base.color;
      break;
  }
  a.border = Border{border, 1, Radius::all(4)};
  return a;
}

SelectFieldAppearance input_field_style(const Theme& t, SelectFieldStatus status) {
  const auto& e = t.extended;
  SelectFieldAppearance a;
  a.text_color = t.palette.text;
  a.placeholder_color = e.secondary.base.color;
  a.handle_color = e.secondary.base.color;
  a.background = e.background.weak.color;
  Color border = e.background.strong.color;
  // Hover changes both fill and border, while an opened field changes only its border, to the full
  // primary colour. Any other status keeps the resting colours.
  if (status == SelectFieldStatus::Hovered) {
    a.background = with_alpha(t.palette.primary, 0.1f);
    border = with_alpha(t.palette.primary, 0.55f);
  } else if (status == SelectFieldStatus::Opened) {
    border = t.palette.primary;
  }
  a.border = Border{border, 1, Radius::all(4)};
  return a;
}

// The open list has the fill, border width and radius of the resting field, so the two look like
// one control. Changing one calls for changing the other.
DropDownAppearance select_field_style(const Theme& t) {
  DropDownAppearance a;
  a.background = t.extended.background.weak.color;
  a.border = Border{t.extended.background.strong.color, 1, Radius::all(4)};
  a.text_color = t.palette.text;
  // The chosen entry keeps the ordinary text colour and is marked by its background tint alone.
  a.selected_text_color = t.palette.text;
  a.selected_background = with_alpha(t.palette.primary, 0.15f);
  return a;
}

toolkit::TogglerAppearance toggle_switch_style(const Theme& t, toolkit::ToggleStatus status,
                                               bool on) {
  const auto& e = t.extended;
  toolkit::TogglerAppearance a;
  // Set before the early return, so the knob keeps its size when the switch is disabled.
  a.padding_ratio = 0.1f;
  // Disabled is settled first and ignores the primary colour. On and off then differ only in the
  // background, as the knob has one colour for both.
  if (status == toolkit::ToggleStatus::Disabled) {
    a.background = on ? e.background.strong.color : e.background.weak.color;
    a.foreground = e.background.weakest.color;
    return a;
  }
  if (on) {
    a.background = e.primary.base.color;
    a.foreground = e.primary.base.text;
  } else {
    a.background = e.background.weak.color;
    // Only the enabled off state gets an outline; the other states leave the border fields at
    // their defaults.
    a.background_border_width = 1;
    a.background_border_color = e.background.strong.color;
    a.foreground = e.secondary.base.color;
  }
  return a;
}

// `p` is the progress of the check animation, while `checked` matters only for a disabled box,
// which takes its final colours at once without blending.
toolkit::CheckboxAppearance animated_checkbox_style(const Theme& t, toolkit::ToggleStatus status,
                                                    bool checked, float p) {
  const auto& e = t.extended;
  toolkit::CheckboxAppearance a;
  a.icon_color = Color::transparent();  // the check layer draws the mark
  a.border.width = 1;
  a.border.radius = Radius::all(4);
  // Returns before the text colour is set, so a disabled box leaves that field at its default.
  if (status == toolkit::ToggleStatus::Disabled) {
    a.background = checked ? e.background.strong.color : e.background.weaker.color;
    a.border.color = checked ? e.background.strong.color : e.background.weak.color;
    return a;
  }
  // Hover changes only the colour being blended towards. At `p` 0 the border is therefore the same
  // whether hovered or not, and the difference grows as the box fills.
  const Color target =
      status == toolkit::ToggleStatus::Hovered ? e.primary.strong.color : e.primary.base.color;
  a.background = mix(e.background.weak.color, target, p);
  a.border.color = lerp(e.background.strong.color, target, p);
  a.text_color = e.secondary.base.color;
  return a;
}

// --- Button looks

ButtonAppearance ghost_button_style(const Theme& t, ButtonStatus status) {
  // With no resting background, both the active and the disabled state show nothing but text.
  return tint_look(t, status, std::nullopt, t.palette.primary, 0.1f, 4);
}

ButtonAppearance segmented_choice_style(const Theme& t, ButtonStatus status) {
  // Text colour and radius come from the ghost look; only its background is replaced below.
  ButtonAppearance a = ghost_button_style(t, status);
  // The strength for the active state. At most one of the next lines applies, giving 0.23 on
  // hover, 0.30 pressed and 0.06 disabled, so the segment keeps some tint in every state.
  float f = 0.15f;
  if (status == ButtonStatus::Hovered) f = 0.23f;
  if (status == ButtonStatus::Pressed) f = 0.30f;
  if (status == ButtonStatus::Disabled) f = 0.06f;
  a.background = with_alpha(t.palette.primary, f);
  return a;
}

ButtonAppearance accent_button_style(const Theme& t, ButtonStatus status) {
  // The resting tint of 0.15 is stronger than the ghost's hovered 0.1, so under `hover_blend` this
  // button grows lighter as the pointer arrives.
  if (status == ButtonStatus::Active) return look(with_alpha(t.palette.primary, 0.15f), base_text(t));
  if (status == ButtonStatus::Disabled) {
    return look(t.extended.background.neutral.color, with_alpha(base_text(t), 0.5f));
  }
  return ghost_button_style(t, status);
}

ButtonAppearance selected_button_style(const Theme& t, ButtonStatus status) {
  ButtonAppearance a = ghost_button_style(t, status);
  // A disabled button keeps the ghost's faded text, so selection is then not shown by colour.
  if (status != ButtonStatus::Disabled) a.text_color = t.palette.primary;
  return a;
}

// Also the look behind `primary_style`, so a change here recolours those buttons as well as the
// toggle.
ButtonAppearance cpu_toggle_selected_style(const Theme& t, ButtonStatus status) {
  return pair_look(t.extended.primary.base, t.extended.primary.strong, status);
}

// Shared with `secondary_style` in the same way.
ButtonAppearance cpu_toggle_unselected_style(const Theme& t, ButtonStatus status) {
  return pair_look(t.extended.secondary.base, t.extended.secondary.strong, status);
}

ButtonAppearance danger_look(const Theme& t, ButtonStatus status) {
  return pair_look(t.extended.danger.base, t.extended.danger.strong, status);
}

ButtonAppearance filled_look(const Theme& t, ButtonStatus status) {
  // The neutral fill belongs to the active and disabled states. Hovered and pressed use the
  // ghost's tints, which replace the fill.
  if (status == ButtonStatus::Active) return look(t.extended.background.neutral.color, base_text(t));
  if (status == ButtonStatus::Disabled) {
    return look(t.extended.background.neutral.color, with_alpha(base_text(t), 0.5f));
  }
  return ghost_button_style(t, status);
}

ButtonAppearance danger_subtle_look(const Theme& t, ButtonStatus status) {
  // The danger colour appears only as the hover and press tint; the text stays the ordinary one.
  return tint_look(t, status, std::nullopt, t.palette.danger, 0.12f, 4);
}

ButtonAppearance card_look(const Theme& t, ButtonStatus status) {
  // The radius of 6 matches `card_style`, so a card that can be pressed has the same corners as
  // one that cannot.
  return tint_look(t, status, t.extended.background.weak.color, t.palette.primary, 0.1f, 6);
}

ButtonAppearance table_row_button_style(const Theme& t, ButtonStatus status) {
  ButtonAppearance a = ghost_button_style(t, status);
  // Square corners let the tint of neighbouring rows meet without gaps.
  a.border.radius = Radius::all(0);
  // Set for every status, which undoes the ghost's fading: a disabled row's text looks like an
  // active one's.
  a.text_color = t.palette.text;
  return a;
}

ButtonAppearance blend(const ButtonAppearance& a, const ButtonAppearance& b, float t) {
  // Starting from `a` means the corner radius and the shadow's other properties are taken from it
  // and not blended, so both looks should agree on them.
  ButtonAppearance out = a;
  // A missing background counts as fully transparent, which lets a tint fade in from nothing. The
  // result has a background set even when neither look had one.
  out.background = mix(a.background.value_or(Color::transparent()),
                       b.background.value_or(Color::transparent()), t);
  out.text_color = lerp(a.text_color, b.text_color, t);
  out.border.color = lerp(a.border.color, b.border.color, t);
  out.border.width = a.border.width + (b.border.width - a.border.width) * t;
  out.shadow.color = lerp(a.shadow.color, b.shadow.color, t);
  return out;
}

// Active and hovered give the same result here: the progress alone decides how far the hover
// shows. That lets the tint fade out after the pointer has left and the status is active again.
// Pressed and disabled apply at once.
ButtonAppearance hover_blend(ButtonLook l, const Theme& t, ButtonStatus status, float hover) {
  if (status == ButtonStatus::Pressed || status == ButtonStatus::Disabled) return l(t, status);
  return blend(l(t, ButtonStatus::Active), l(t, ButtonStatus::Hovered), hover);
}

// The same rule for a look held as a callable, which can carry captured values; `hover_blend_rule`
// depends on this overload.
ButtonAppearance hover_blend(const toolkit::ButtonStyleFn& l, const Theme& t, ButtonStatus status,
                             float hover) {
  if (status == ButtonStatus::Pressed || status == ButtonStatus::Disabled) return l(t, status);
  return blend(l(t, ButtonStatus::Active), l(t, ButtonStatus::Hovered), hover);
}

// Nothing at rest: a ghost button shows its tint only under the pointer.
ButtonAppearance hover_ghost_style(const Theme& t, ButtonStatus s, float h) {
  return hover_blend(ghost_button_style, t, s, h);
}
// This and the wrappers around it share the signature that `hover_rule` expects, so each can be
// passed to it by name.
ButtonAppearance filled_style(const Theme& t, ButtonStatus s, float h) {
  return hover_blend(filled_look, t, s, h);
}
ButtonAppearance primary_style(const Theme& t, ButtonStatus s, float h) {
  return hover_blend(cpu_toggle_selected_style, t, s, h);
}
ButtonAppearance secondary_style(const Theme& t, ButtonStatus s, float h) {
  return hover_blend(cpu_toggle_unselected_style, t, s, h);
}
ButtonAppearance danger_style(const Theme& t, ButtonStatus s, float h) {
  return hover_blend(danger_look, t, s, h);
}
ButtonAppearance danger_subtle_style(const Theme& t, ButtonStatus s, float h) {
  return hover_blend(danger_subtle_look, t, s, h);
}
ButtonAppearance card_button_style(const Theme& t, ButtonStatus s, float h) {
  return hover_blend(card_look, t, s, h);
}

namespace {

// Moves the ghost look towards the selected one for a single status. Only background and text take
// part: a border or radius of the selected look is not carried over.
ButtonAppearance selection_mix(ButtonLook selected_look, const Theme& t, ButtonStatus status,
                               float s) {
  ButtonAppearance g = ghost_button_style(t, status);
  const ButtonAppearance target = selected_look(t, status);
  g.background = mix(g.background.value_or(Color::transparent()),
                     target.background.value_or(Color::transparent()), s);
  g.text_color = lerp(g.text_color, target.text_color, s);
  return g;
}

}  // namespace

// Blends along two independent progresses. Selection is applied to the resting and the hovered
// look separately, then hover blends those two results, so a row can be half selected and half
// hovered without a jump. With pressed or disabled, only the selection counts.
ButtonAppearance selection_aware_style(ButtonLook selected_look, const Theme& t,
                                       ButtonStatus status, float selection, float hover) {
  if (status == ButtonStatus::Pressed || status == ButtonStatus::Disabled) {
    return selection_mix(selected_look, t, status, selection);
  }
  return blend(selection_mix(selected_look, t, ButtonStatus::Active, selection),
               selection_mix(selected_look, t, ButtonStatus::Hovered, selection), hover);
}

ButtonAppearance color_swatch_style(const Theme& t, ButtonStatus status, float hover,
                                    std::uint32_t rgb, bool selected) {
  ButtonAppearance a = ghost_button_style(t, status);
  // For these two statuses the text follows the hover progress and not the status, so it fades
  // like other buttons. Pressed and disabled keep the text from the ghost look above.
  if (status == ButtonStatus::Active || status == ButtonStatus::Hovered) {
    a.text_color = lerp(ghost_button_style(t, ButtonStatus::Active).text_color,
                        ghost_button_style(t, ButtonStatus::Hovered).text_color, hover);
  }
  // Replaces the ghost's background in every status, so the swatch shows its exact colour even
  // while hovered or disabled.
  a.background = packed_color(rgb);
  // Selection is shown by a border two wide in the text colour, which stays visible when the
  // swatch itself is close to the primary colour.
  a.border = selected ? Border{t.palette.text, 2, Radius::all(4)}
                      : Border{Color::transparent(), 0, Radius::all(4)};
  return a;
}

// The text colour follows a fixed precedence: a given `choice` wins over the primary colour of a
// selected option, which wins over the ordinary text.
ButtonAppearance priority_option_style(const Theme& t, ButtonStatus status, float hover,
                                       bool selected, std::optional<Color> choice) {
  const Color text = base_text(t);
  switch (status) {
    case ButtonStatus::Pressed: {
      ButtonAppearance a = ghost_button_style(t, status);
      if (choice) {
        a.text_color = *choice;
      } else if (selected) {
        a.text_color = t.palette.primary;
      }
      return a;
    }
    case ButtonStatus::Disabled: {
      ButtonAppearance a = ghost_button_style(t, status);
      // Selection has no effect on a disabled option. A `choice` colour is still used, and at its
      // full strength instead of the ghost's faded text.
      if (choice) a.text_color = *choice;
      return a;
    }
    case ButtonStatus::Active:
    case ButtonStatus::Hovered:
      break;
  }
  const Color resting_text = choice ? *choice : selected ? t.palette.primary : text;
  // Only plain text fades on hover. With a choice or a selection this equals the resting colour,
  // so the hover blend moves the background alone.
  const Color hovered_text = choice     ? *choice
                             : selected ? t.palette.primary
                                        : with_alpha(text, 0.8f);
  // Hover fades in the same 0.1 tint as the ghost look.
  return blend(look(std::nullopt, resting_text),
               look(with_alpha(t.palette.primary, 0.1f), hovered_text), hover);
}

ButtonAppearance select_option_style(const Theme& t, ButtonStatus status, float hover,
                                     bool is_current, std::size_t index,
                                     std::optional<std::size_t> marked) {
  // The current option is settled first, so being marked as well makes no difference to it.
  if (is_current) return hover_blend(accent_button_style, t, status, hover);
  if (marked && *marked == index) {
    // The same colours as the ghost's hovered look, but fixed: status and hover progress are
    // ignored, so a marked option looks hovered without the pointer.
    return look(with_alpha(t.palette.primary, 0.1f), with_alpha(base_text(t), 0.8f));
  }
  return hover_ghost_style(t, status, hover);
}

ButtonAppearance select_menu_row_style(const SelectMenuRow& row, const Theme& t,
                                       ButtonStatus status) {
  // A selected row never counts as highlighted, even when it is the hovered one.
  const bool highlighted = !row.selected && row.hovered == row.index;
  // A highlighted row falls through to its tint below, so it looks the same pressed or not; the
  // other rows take their look's own pressed or disabled form.
  if (status == ButtonStatus::Pressed || status == ButtonStatus::Disabled) {
    if (row.selected) return accent_button_style(t, status);
    if (!highlighted) return ghost_button_style(t, status);
  }
  // The highlighted row has the full tint at once, while others follow their progress: a hover of
  // 0.5 gives 0.05. The clamp keeps a progress outside 0 to 1 from giving a negative or stronger
  // tint. A selected row comes this way too when active.
  const float tint = highlighted ? 0.1f : 0.1f * std::clamp(row.hover, 0.0f, 1.0f);
  return look(with_alpha(t.palette.primary, tint), base_text(t));
}

// The progress is read whenever the style is asked for, not when the rule is made, so one callable
// serves a whole animation. `rule` must not be null, as it is called unchecked.
toolkit::ButtonStyleFn hover_rule(ButtonAppearance (*rule)(const Theme&, ButtonStatus, float),
                                  ProgressCell hover) {
  return [rule, hover = std::move(hover)](const Theme& t, ButtonStatus s) {
    return rule(t, s, hover.get());
  };
}

// The parameter hides the `look` helper inside this function. Being a `ButtonStyleFn`, it selects
// the matching overload of `hover_blend`.
toolkit::ButtonStyleFn hover_blend_rule(toolkit::ButtonStyleFn look, ProgressCell hover) {
  return [look = std::move(look), hover = std::move(hover)](const Theme& t, ButtonStatus s) {
    return hover_blend(look, t, s, hover.get());
  };
}

// Holds two cells that are read separately at each call, so selection and hover can run at
// different speeds. The selected look is kept as given and must be callable.
toolkit::ButtonStyleFn selection_rule(ButtonLook selected_look, ProgressCell selection,
                                      ProgressCell hover) {
  return [selected_look, selection = std::move(selection), hover = std::move(hover)](
             const Theme& t, ButtonStatus s) {
    return selection_aware_style(selected_look, t, s, selection.get(), hover.get());
  };
}

}  // namespace quellmark::ui
