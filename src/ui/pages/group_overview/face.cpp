/*
 * Builds what a group page shows: the group's cards, with a pause switch above them on the Power
 * Plan Control page alone. The switch and the card display option are read from the draft, while
 * the cards take their on or off state from the settings on show. Flipping the switch only emits a
 * message; `update_group_overview` writes the value into the draft, and the next view reads it
 * back from there.
 */
#include "ui/pages/group_overview/face.h"

#include "toolkit/widgets.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"

namespace quellmark {

using namespace toolkit;

namespace {

// The Power Plan Control group's page: the plugged-in pause above the group's overview.
Element pause_plugged_in_row(bool paused) {
  Element toggle = ui::on_off_toggle(paused, [](bool value) {
    return AnyMessage(
        GroupOverviewMessage{GroupOverviewMessage::SetPausePlanSwitchingWhilePluggedIn{value}});
  });
  return Container(Row(elements(Container(ui::help_label("power_plan_control.pause_plugged"))
                                    .width(Length::fill()),
                                std::move(toggle)))
                       .spacing(12)
                       .height(Length::fixed(34))
                       .align_items(Alignment::Center)
                       .width(Length::fill()))
      .id(WidgetId{"power_plan_control.pause"})
      .padding(Padding::all(12))
      .width(Length::fill());
}

}  // namespace

Element GroupOverviewFace::view(const State&, const PageViewInputs& in) const {
  Element cards =
      group_overview_page_view(in.page, in.draft.general.show_feature_status_on_cards, in.shown);
  if (in.page != Page::PowerPlanControl) return cards;
  return Column(elements(pause_plugged_in_row(
                             in.draft.general.pause_power_plan_switching_while_plugged_in),
                         std::move(cards)))
      .spacing(8)
      .width(Length::fill());
}

}  // namespace quellmark
