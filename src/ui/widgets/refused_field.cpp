#include "ui/widgets/refused_field.h"

#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;

TextInputAppearance refused_input_style(const Theme& theme, TextInputStatus status) {
  TextInputAppearance look = text_input_style(theme, status);
  look.border.color = theme.palette.danger;
  look.border.width = status == TextInputStatus::Focused ? 2.0f : 1.0f;
  return look;
}

std::optional<Color> refused_text_color(const Theme& theme) { return theme.palette.danger; }

}  // namespace quellmark::ui
