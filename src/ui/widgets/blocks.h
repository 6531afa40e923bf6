#pragma once

// The small view builders every page shares: fields, labelled rows, panels, cards, selection
// bars, collapsible sections, remove and clear buttons, help labels and text fitting. They build
// fresh widgets on every view pass and keep nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/text.h"
#include "toolkit/text_input.h"
#include "toolkit/widgets.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/motion.h"

namespace quellmark::ui {

inline constexpr float kLabeledRowHeight = 34;
inline constexpr float kHelpTextWidth = 320;
inline constexpr float kHelpTipPadding = 12;

// `content` at least `height` tall: a label that wraps to more lines grows its row instead of
// spilling out of it.
toolkit::Element at_least_tall(toolkit::Element content, float height = kLabeledRowHeight);

// `content` filling what its row leaves after the row's other children, up to `width`, at the
// end of that room: a control that gives way to its row's texts when the row is narrow.
toolkit::Element at_most_wide(toolkit::Element content, float width);

// A single-line field in the interface's field look; the page attaches its own messages.
toolkit::TextInput text_field(std::string placeholder, std::string value);

// `widget` under a layer of `kind`; hover, selection and check layers take the cell they write.
toolkit::Element with_motion_layer(toolkit::Element widget, bool target, MotionKind kind,
                                   std::uint8_t option = 0,
                                   std::optional<ProgressCell> cell = std::nullopt);

// Content on the weak background, padded 12, as wide as offered.
toolkit::Container panel(toolkit::Element content);

// The unit's text keys.
inline constexpr std::string_view kUnitSeconds = "common.unit_seconds";
inline constexpr std::string_view kUnitMilliseconds = "common.unit_milliseconds";

// A label with its unit in brackets, as the current locale writes them: "Idle Timeout (s)",
// "閒置逾時（秒）". `unit` is shown as given.
std::string label_with_unit(std::string_view label, std::string_view unit);

// The key's translation (with its unit when `unit_key` names one) and, when the tables hold a
// text for the help key (`help_key`, or the key followed by "_help"), an info icon whose tooltip
// shows it, `tip_padding` in from the tip's edges.
toolkit::Element help_label(std::string_view key, std::string_view unit_key = {},
                            std::string_view help_key = {}, float tip_padding = kHelpTipPadding);

// A row at least 34 pixels tall: the label filling what the control leaves, then the control;
// a title that wraps makes it taller.
toolkit::Row labeled_row(std::string_view key, toolkit::Element control,
                         std::string_view unit_key = {});

// A 1-pixel horizontal rule in the strong background of the theme in use.
// The dialogs' backdrop: the window dimmed under black at 45 %.
toolkit::Element dialog_backdrop();
// A dialog's card centred in the space, `margin` clear of its edges; presses on the card stop there.
toolkit::Element centred_dialog_card(toolkit::Element card, float margin);

toolkit::Element strong_rule();

// A framed card: the header strip, a 1-pixel rule, the body; nothing drawn outside it.
toolkit::Element section_card(toolkit::Element header, toolkit::Element body);

// The 3 by 18 bar beside a selected entry; it fades in and out.
toolkit::Element selection_bar(bool selected);

// What the turning chevron takes at the right end of a section's header: the 18 px icon and the
// header's spacing of 8. A control beside a section lines up with the header's by keeping this
// much room after it.
inline constexpr float kSectionChevronRoom = 18 + 8;

// A full-width header (title, extra items, a turning chevron) that sends `on_toggle`, and a body
// shown only while expanded. `body` is a column; its spacing becomes 24.
toolkit::Element collapsible_section(std::string_view title_key, bool expanded,
                                     MessageFn on_toggle, toolkit::Element header_extra,
                                     toolkit::Column body);
// The same with `header_below` on a line of its own under the title, inside the header.
toolkit::Element collapsible_section(std::string_view title_key, bool expanded,
                                     MessageFn on_toggle, toolkit::Element header_extra,
                                     toolkit::Column body, toolkit::Element header_below);

// A trash button in a 40-pixel box; without a message it is disabled.
toolkit::Element remove_button(MessageFn on_remove);

// The page's search field and, while `clear` is given, a cross over its right end.
// `clear_id` names the cross's container for tests that look for it.
toolkit::Element search_field_with_clear(toolkit::Element input, MessageFn clear,
                                         std::optional<toolkit::WidgetId> clear_id = std::nullopt);

// Texts a widget lays out are cut to kMaxLaidOutCharacters characters.
using toolkit::bounded_text;
using toolkit::kMaxLaidOutCharacters;

// One line of `text` in `style` that ends in "…" where its box is too narrow, and then shows the
// whole text in a tip while the pointer is over it (both at most kMaxLaidOutCharacters long).
// Without a colour it takes the surrounding one.
toolkit::Element fitted_text(std::string text, toolkit::TextStyle style,
                             std::function<std::optional<toolkit::Color>(const toolkit::Theme&)>
                                 color = {});
// `content` with a tip showing `text` whole while `cut` is set (by a widget that shortened it).
toolkit::Element whole_text_tip(toolkit::Element content, std::string text,
                                std::shared_ptr<const bool> cut);

// The longest prefix of `text` that fits `max_width` on one line in `style` with "…" after it;
// `text` itself when it fits, and empty when not even "…" does. Only the bounded_text of `text`
// is measured, so a text longer than that always comes back shortened.
std::string ellipsize(toolkit::TextMeasurer& measurer, std::string_view text,
                      const toolkit::TextStyle& style, float max_width);
// The same in the default style at `text_size`.
std::string ellipsize_text(toolkit::TextMeasurer& measurer, std::string_view text,
                           float max_width, int text_size);

// The mask with `bit` set or cleared by a checkbox's new state, built with the mask as the view
// saw it.
inline std::uint64_t mask_toggle(std::uint64_t mask, std::uint64_t bit, bool checked) {
  return checked ? (mask | bit) : (mask & ~bit);
}

}  // namespace quellmark::ui
