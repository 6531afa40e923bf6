// A navigation group's page: one card per page under it, in the sidebar's order, each opening its
// page; with the display option on, a feature page's card says whether its feature is on.

#include "ui/pages/group_overview/state.h"

#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "core/overloaded.h"
#include "ui/pages/shared/feature_switch.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/page_nav.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;

namespace {

Element heading(std::string text) {
  return Text(std::move(text)).size(14).family("Segoe UI").weight(600);
}

// `switched_on` has three cases: no value draws no state text at all, while true and false draw
// the enabled and disabled words.
Element card(Page child, std::optional<bool> switched_on) {
  Row content;
  content.add(ui::nav_icon(child, false));
  content.add(heading(ui::nav_label(child)));
  if (switched_on) {
    // The theme closure below captures this by value, because the local is gone once the card has
    // been returned.
    const bool on = *switched_on;
    content.add(Text(translate_or_key(on ? "common.enabled" : "common.disabled"))
                    .size(12)
                    .themed([on](const Theme& t) -> std::optional<Color> {
                      return on ? t.palette.success : t.extended.secondary.base.color;
                    }));
  }
  Element row = Row(elements(Container(std::move(content).spacing(10).align_items(Alignment::Center))
                                 .width(Length::fill()),
                             ui::ui_icon("icons/chevron-right.svg")))
                    .spacing(16)
                    .align_items(Alignment::Center)
                    .width(Length::fill());
  // A row button: the animated button's own ghost look and padding, 58 px high.
  Element button =
      ui::AnimatedButton(std::move(row))
          .width(Length::fill())
          .height(Length::fixed(58))
          .on_press(ui::send(GroupOverviewMessage{GroupOverviewMessage::OpenPage{child}}))
          .into_element();
  return Container(std::move(button)).id(WidgetId{group_overview_card_id(child)}).width(Length::fill());
}

}  // namespace

// The id is built from the page's number and not its label, so it does not change with the
// language: a page numbered 7 gives `overview.card.7`.
std::string group_overview_card_id(Page page) {
  return "overview.card." + std::to_string(page_id(page));
}

// Opening a page leaves the store alone and only asks the shell to navigate. The pause switch is
// the reverse: it edits the draft and asks for nothing.
PageOutcome update_group_overview(SettingsStore& store, const GroupOverviewMessage& message) {
  return std::visit(Overloaded{
                        [](const GroupOverviewMessage::OpenPage& m) {
                          return PageOutcome::ask(shell_request::Navigate{m.page});
                        },
                        [&](const GroupOverviewMessage::SetPausePlanSwitchingWhilePluggedIn& m) {
                          store.edit_draft([&](Settings& draft) {
                            draft.general.pause_power_plan_switching_while_plugged_in = m.value;
                          });
                          return PageOutcome::none();
                        },
                    },
                    message.value);
}

// Walks the sidebar's own section table, so the cards follow its order and a page added to a
// section there gets a card here.
Element group_overview_page_view(Page page, bool show_state, const Settings& shown) {
  Column column;
  if (page == Page::PowerPlanControl)
    column.add(heading(translate_or_key("power_plan_control.automation")));
  for (const ui::NavSection& section : ui::NAV_SECTIONS) {
    if (section.page != page) continue;
    for (Page child : section.pages) {
      // A section can list the group page itself, which would otherwise get a card that opens the
      // page already on show.
      if (child == page) continue;
      // The heading is added just before this child's card, so it also stands above whatever the
      // section lists after that page.
      if (page == Page::PowerPlanControl && child == Page::AdvancedPowerPlanTuning)
        column.add(heading(translate_or_key("settings.advanced")));
      std::optional<bool> switched_on;
      // Stays empty when the display option is off or the child is not a feature page, and the
      // card then shows no state instead of a wrong "disabled".
      if (show_state && is_feature_page(child)) switched_on = feature_switch_on(child, shown);
      column.add(card(child, switched_on));
    }
  }
  return ui::scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

}  // namespace quellmark
