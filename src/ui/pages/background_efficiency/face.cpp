#include "ui/pages/background_efficiency/face.h"

namespace quellmark {

toolkit::Element BackgroundEfficiencyFace::view(const State& page, const PageViewInputs& in) const {
  return background_efficiency_page_view(page, in.shown, in.running_apps, in.paths);
}

}  // namespace quellmark
