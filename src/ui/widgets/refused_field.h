#pragma once

// How a field shows that what it holds is refused: its border, and the line that says why.

#include <optional>

#include "toolkit/text_input.h"
#include "toolkit/theme.h"

namespace quellmark::ui {

// The field look with its border in the danger colour, 2 px wide while focused.
toolkit::TextInputAppearance refused_input_style(const toolkit::Theme& theme,
                                                 toolkit::TextInputStatus status);
// The colour of the line that names why the field is refused.
std::optional<toolkit::Color> refused_text_color(const toolkit::Theme& theme);

}  // namespace quellmark::ui
