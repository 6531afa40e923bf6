// The content of the current page. Pages not built yet show an empty column, so the frame
// around them (header, introduction, side panel) is already the real one.

#include "toolkit/widgets.h"
#include "ui/by_activity_page.h"
#include "ui/frame.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"

namespace quellmark {

using namespace toolkit;

namespace {

// The widget id carries the page number, "page.10" for ProcessPriority, so the placeholders of
// different pages have different ids.
Element page_stub(Page page) {
  return Container(Column().width(Length::fill()))
      .id(WidgetId{"page." + std::to_string(page_id(page))})
      .width(Length::fill());
}

}  // namespace

// Pages with a view of their own are chosen in the switch; the rest fall through to the priority
// lookup, and what that doesn't claim gets the placeholder. Each view's messages are wrapped into
// AppMessage here, so a page's view needs no knowledge of the application's message type.
Element page_content_view(const AppState& state) {
  const Page page = state.current_page;
  switch (page) {
    case Page::Home:
    case Page::ActionLog:
      // These two size themselves from what they are offered.
      return Responsive([page](Size) { return page_stub(page); });
    case Page::PowerPlanControl: {
      const bool paused =
          state.settings.draft().general.pause_power_plan_switching_while_plugged_in;
      Element toggle = ui::on_off_toggle(paused, [](bool value) {
        return toolkit::AnyMessage(AppMessage(msg::SetPausePlanSwitchingWhilePluggedIn{value}));
      });
      Element row =
          Container(Row(elements(Container(ui::help_label("power_plan_control.pause_plugged"))
                                     .width(Length::fill()),
                                 std::move(toggle)))
                        .spacing(12)
                        .height(Length::fixed(34))
                        .align_items(Alignment::Center)
                        .width(Length::fill()))
              .id(WidgetId{"power_plan_control.pause"})
              .padding(Padding::all(12))
              .width(Length::fill());
      // The pause switch is real content and stands above the placeholder for the rest of the
      // page.
      return Column(elements(std::move(row), page_stub(page))).spacing(8).width(Length::fill());
    }
    case Page::ProcessList: {
      PowerPlanListView plans;
      // Loading is tested first, so a reload shows as loading even when an earlier list has
      // already been loaded.
      plans.status = state.power_plans_loading  ? PowerPlanListView::Status::Loading
                     : state.power_plans_loaded ? PowerPlanListView::Status::Loaded
                                                : PowerPlanListView::Status::NotLoaded;
      plans.plans = state.power_plans;
      // The status is dereferenced without a check, so a snapshot must hold one before this page
      // is shown.
      const ProcessListViewInputs inputs{shown_settings(state), *state.snapshot.status, plans,
                                         state.services->paths};
      return process_list_page_view(state.process_list_page, inputs)
          .map<ProcessListMessage>(
              [](ProcessListMessage m) { return AppMessage(msg::ProcessList{std::move(m)}); });
    }
    case Page::ByActivity:
      return by_activity_page_view(shown_settings(state), state.by_activity_drafts,
                                   state.power_plans)
          .map<ByActivityMessage>(
              [](ByActivityMessage m) { return AppMessage(msg::ByActivity{std::move(m)}); });
    default:
      break;
  }
  // Yields a feature for ids 10 to 12 and 20 to 22, which all share the one exclusions view.
  if (auto feature = page_priority_feature(page)) {
    return ui::priority_exclusions_section_view(state.priority_pages, shown_settings(state),
                                                *feature, state.running_apps, state.paths)
        .map<ui::PriorityPageMessage>([feature = *feature](ui::PriorityPageMessage m) {
          // The feature is copied into the closure and sent with each message, because the view's
          // own message type is the same for all six pages and the receiver has to know which one
          // it concerns.
          return AppMessage(msg::PriorityPage{feature, std::move(m)});
        });
  }
  return page_stub(page);
}

}  // namespace quellmark
