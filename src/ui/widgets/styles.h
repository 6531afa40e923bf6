#pragma once

// Every widget look of the interface as a pure function of the theme, the widget's status and a
// few captured values. Styles read the palette and do arithmetic: they allocate nothing and are
// called on every draw.

#include <cstdint>
#include <optional>
#include <string_view>

#include "toolkit/controls.h"
#include "toolkit/text_input.h"
#include "toolkit/theme.h"
#include "toolkit/widgets.h"
#include "ui/widgets/motion.h"

namespace quellmark::ui {

using toolkit::ButtonAppearance;
using toolkit::ButtonStatus;
using toolkit::Color;
using toolkit::ContainerStyle;
using toolkit::Theme;

// 0xRRGGBB, opaque.
Color packed_color(std::uint32_t rgb);

// --- Icon tints and text colours

Color nav_icon_color(const Theme& theme, bool is_current);
Color icon_color(const Theme& theme);
Color remove_icon_style(const Theme& theme, bool enabled);
Color on_primary_color(const Theme& theme);
Color series_primary_color(const Theme& theme);
Color series_secondary_color(const Theme& theme);
Color theme_pair_color(const Theme& theme, std::uint32_t dark, std::uint32_t light);

// --- Containers

ContainerStyle section_header_style(const Theme& theme);
ContainerStyle panel_style(const Theme& theme);
ContainerStyle card_style(const Theme& theme);
ContainerStyle raised_panel_style(const Theme& theme);
ContainerStyle modal_dialog_style(const Theme& theme);
ContainerStyle tooltip_style(const Theme& theme);
ContainerStyle side_panel_style(const Theme& theme);
ContainerStyle selection_bar_style(const Theme& theme, float selection);
ContainerStyle segmented_choice_bar_style(const Theme& theme);
ContainerStyle enabled_dot_style(const Theme& theme);
ContainerStyle power_chip_style(const Theme& theme, bool selected);
ContainerStyle count_badge_style(const Theme& theme, bool nonzero);
// The tone is a translation key ("common.applied", "common.error", "common.waiting",
// "common.unknown"); any other gets the neutral look.
ContainerStyle status_pill_style(const Theme& theme, std::string_view tone);

// --- Fields and controls

toolkit::TextInputAppearance text_input_style(const Theme& theme, toolkit::TextInputStatus status);

enum class SelectFieldStatus : std::uint8_t { Active, Hovered, Opened };
struct SelectFieldAppearance {
  Color text_color;
  Color placeholder_color;
  Color handle_color;
  Color background;
  toolkit::Border border;
};
SelectFieldAppearance input_field_style(const Theme& theme, SelectFieldStatus status);

struct DropDownAppearance {
  Color background;
  toolkit::Border border;
  Color text_color;
  Color selected_text_color;
  Color selected_background;
  toolkit::Shadow shadow;
};
DropDownAppearance select_field_style(const Theme& theme);

toolkit::TogglerAppearance toggle_switch_style(const Theme& theme, toolkit::ToggleStatus status,
                                               bool on);
// `progress` is the check layer's value (0 unchecked, 1 checked); only a disabled box reads
// `checked`.
toolkit::CheckboxAppearance animated_checkbox_style(const Theme& theme,
                                                    toolkit::ToggleStatus status, bool checked,
                                                    float progress);

// --- Button looks

ButtonAppearance ghost_button_style(const Theme& theme, ButtonStatus status);
ButtonAppearance segmented_choice_style(const Theme& theme, ButtonStatus status);
ButtonAppearance accent_button_style(const Theme& theme, ButtonStatus status);
ButtonAppearance selected_button_style(const Theme& theme, ButtonStatus status);
ButtonAppearance cpu_toggle_selected_style(const Theme& theme, ButtonStatus status);
ButtonAppearance cpu_toggle_unselected_style(const Theme& theme, ButtonStatus status);
ButtonAppearance danger_look(const Theme& theme, ButtonStatus status);
ButtonAppearance filled_look(const Theme& theme, ButtonStatus status);
ButtonAppearance danger_subtle_look(const Theme& theme, ButtonStatus status);
ButtonAppearance card_look(const Theme& theme, ButtonStatus status);
ButtonAppearance table_row_button_style(const Theme& theme, ButtonStatus status);

using ButtonLook = ButtonAppearance (*)(const Theme&, ButtonStatus);

// The resting appearance `a` moved toward `b` by `t`: backgrounds mixed premultiplied, other
// colours and the border width per channel; radius and shadow geometry stay `a`'s.
ButtonAppearance blend(const ButtonAppearance& a, const ButtonAppearance& b, float t);

// Pressed and disabled give the look's own appearance; active and hovered blend its active and
// hovered appearances by the hover value.
ButtonAppearance hover_blend(ButtonLook look, const Theme& theme, ButtonStatus status, float hover);
ButtonAppearance hover_blend(const toolkit::ButtonStyleFn& look, const Theme& theme,
                             ButtonStatus status, float hover);

// The hover rules over fixed looks.
ButtonAppearance hover_ghost_style(const Theme& theme, ButtonStatus status, float hover);
ButtonAppearance filled_style(const Theme& theme, ButtonStatus status, float hover);
ButtonAppearance primary_style(const Theme& theme, ButtonStatus status, float hover);
ButtonAppearance secondary_style(const Theme& theme, ButtonStatus status, float hover);
ButtonAppearance danger_style(const Theme& theme, ButtonStatus status, float hover);
ButtonAppearance danger_subtle_style(const Theme& theme, ButtonStatus status, float hover);
ButtonAppearance card_button_style(const Theme& theme, ButtonStatus status, float hover);

// The ghost look mixed toward `selected_look` by the selection value, then hover-blended.
ButtonAppearance selection_aware_style(ButtonLook selected_look, const Theme& theme,
                                       ButtonStatus status, float selection, float hover);

ButtonAppearance color_swatch_style(const Theme& theme, ButtonStatus status, float hover,
                                    std::uint32_t rgb, bool selected);
// `choice_color` is the priority choice's colour for the theme, when it has one.
ButtonAppearance priority_option_style(const Theme& theme, ButtonStatus status, float hover,
                                       bool selected, std::optional<Color> choice_color);
ButtonAppearance select_option_style(const Theme& theme, ButtonStatus status, float hover,
                                     bool is_current, std::size_t index,
                                     std::optional<std::size_t> marked);

// A row of a drop-down field's open menu, as it was when the menu list was built.
struct SelectMenuRow {
  std::optional<std::size_t> hovered;  // the keyboard highlight
  std::size_t index = 0;
  bool selected = false;  // the field's current option
  float hover = 0;        // the row's pointer fade
};
// The keyboard highlight is a steady tint; every other row, the current one too, fades the same
// tint in under the pointer. The current row is marked by its bar, never by the highlight.
ButtonAppearance select_menu_row_style(const SelectMenuRow& row, const Theme& theme,
                                       ButtonStatus status);

// Style function objects over shared cells, for the toolkit's button.
toolkit::ButtonStyleFn hover_rule(ButtonAppearance (*rule)(const Theme&, ButtonStatus, float),
                                  ProgressCell hover);
toolkit::ButtonStyleFn hover_blend_rule(toolkit::ButtonStyleFn look, ProgressCell hover);
toolkit::ButtonStyleFn selection_rule(ButtonLook selected_look, ProgressCell selection,
                                      ProgressCell hover);

}  // namespace quellmark::ui
