#pragma once

// A navigation group's page: a card for each page under it, each opening its page; the Power
// Plan Control group's page also holds the plugged-in pause of plan switching.

#include <string>
#include <variant>

#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page.h"
#include "ui/page_outcome.h"

namespace quellmark {

struct GroupOverviewMessage {
  struct OpenPage {
    Page page = Page::Home;
  };
  struct SetPausePlanSwitchingWhilePluggedIn {
    bool value = false;
  };
  std::variant<OpenPage, SetPausePlanSwitchingWhilePluggedIn> value;
};

// The group pages keep nothing of their own between views.
struct GroupOverviewPageState {};

// A card opens its page; the pause is an edit of the draft's shared general section.
PageOutcome update_group_overview(SettingsStore& store, const GroupOverviewMessage& message);

// A card for each page under `group`; with `show_state`, a feature page's card says whether its
// feature is on in `shown`.
toolkit::Element group_overview_page_view(Page group, bool show_state, const Settings& shown);
std::string group_overview_card_id(Page page);

}  // namespace quellmark
