/*
 * Adapts the shell's page inputs to the process list's own views, for both the page and its
 * details dialog.
 */
#include "ui/pages/process_list/face.h"

namespace quellmark {

namespace {

ProcessListViewInputs process_list_inputs(const PageViewInputs& in) {
  PowerPlanListView plans;
  // Loading is tested first, so a list being fetched again shows as loading even when an earlier
  // one is present.
  plans.status = in.power_plans_loading  ? PowerPlanListView::Status::Loading
                 : in.power_plans_loaded ? PowerPlanListView::Status::Loaded
                                         : PowerPlanListView::Status::NotLoaded;
  plans.plans = in.power_plans;
  // `system_paths` is dereferenced unchecked and must be set.
  return {in.shown, in.status, plans, *in.system_paths};
}

}  // namespace

toolkit::Element ProcessListFace::view(const State& page, const PageViewInputs& in) const {
  return process_list_page_view(page, process_list_inputs(in));
}

std::optional<toolkit::Element> ProcessListFace::dialog_card(const State& page,
                                                             const PageViewInputs& in) const {
  return process_details_dialog_view(page, process_list_inputs(in));
}

}  // namespace quellmark
