#pragma once

// The pieces the feature pages build their views of: the switch panel, headings, value boxes,
// status badges, a rule row's checkbox, icon buttons with their tips and the remove cell.

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/theme.h"
#include "toolkit/widget.h"
#include "ui/widgets/animated.h"

namespace quellmark::pages {

// The palette's secondary base colour, for muted texts.
std::optional<toolkit::Color> secondary_text(const toolkit::Theme& theme);
std::optional<toolkit::Color> danger_text(const toolkit::Theme& theme);

// A panel holding the labelled row of the key and an On/Off switch.
toolkit::Element switch_panel(std::string_view key, bool on, ui::ValueMessageFn<bool> on_toggle);
// A heading in the interface's emphasised face.
toolkit::Element heading(std::string text, float size = 14);
// A text in a bordered box, padded 8 by 12.
toolkit::Element value_box(std::string text);
// The status of a rule: the key's text on its tone's tint.
toolkit::Element status_badge(std::string_view key);
// A rule row's checkbox, without a label.
toolkit::Element row_checkbox(bool checked, ui::ValueMessageFn<bool> on_toggle);
// An icon in a 32-pixel button with a tip above it; without a message it is disabled.
toolkit::Element icon_button(std::string_view icon, std::string_view tip_key, ui::MessageFn press);
// The remove button centred in the actions column.
toolkit::Element remove_cell(ui::MessageFn on_remove);
// A text button: the primary look or the plain hover one; without a message it is disabled.
toolkit::Element text_button(std::string_view key, ui::MessageFn press, bool primary = false);

}  // namespace quellmark::pages
