#include "ui/pages/process_power_plans/face.h"

namespace quellmark {

toolkit::Element ProcessPowerPlansFace::view(const State& page, const PageViewInputs& in) const {
  return process_power_plans_page_view(page, by_running_app, in.shown, in.power_plan_status,
                                       in.power_plans, in.running_apps, in.paths);
}

}  // namespace quellmark
