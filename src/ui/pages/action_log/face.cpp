#include "ui/pages/action_log/face.h"

#include "toolkit/widgets.h"

namespace quellmark {

// Sized to the room it is offered, and measured as it is laid out.
toolkit::Element ActionLogFace::view(const State& page, const PageViewInputs& in) const {
  return toolkit::Responsive([&page, entries = in.action_log_kept, apps = in.running_apps_held,
                              &paths = in.paths, local_time = in.local_time](
                                 toolkit::Size offered, toolkit::TextMeasurer& measurer) {
    return action_log_page_view(page, *entries, *apps, paths, *local_time, measurer,
                                offered.width, offered.height);
  });
}

}  // namespace quellmark
