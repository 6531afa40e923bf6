#pragma once

// A navigation group's page. It keeps no state of its own and sends no message of its own: each
// card navigates to its page.

#include <string>

#include "toolkit/widget.h"
#include "ui/page.h"

namespace quellmark {

struct AppState;

// A card for each page under the shown group, opening that page.
toolkit::Element group_overview_page_view(const AppState& state);
std::string group_overview_card_id(Page page);

}  // namespace quellmark
