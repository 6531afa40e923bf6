#pragma once

// What the editor dialogs of the rule and preset pages share: the card itself (a title with its
// close button, a rule, the body scrolling in what is left, a rule and the buttons at the right
// end), and the small icon buttons with a tip that their rows carry.

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/widget.h"
#include "ui/widgets/animated.h"

namespace quellmark::ui {

// The card filling what it is offered up to `max_width` by `max_height`.
toolkit::Element editor_card(std::string title, MessageFn on_close, toolkit::Element body,
                             std::vector<toolkit::Element> buttons, float max_width,
                             float max_height);

// A text button of a dialog's button row; without a message it is disabled.
toolkit::Element dialog_button(std::string_view key, bool primary, MessageFn on_press);

// A 32 by 32 ghost button around an icon of `icon_size` with a tip above it.
toolkit::Element tip_icon_button(std::string_view icon, float icon_size,
                                 std::string_view tip_key, MessageFn on_press);

}  // namespace quellmark::ui
