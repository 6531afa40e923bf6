#include "ui/pages/action_log/face.h"

#include "toolkit/widgets.h"

namespace quellmark {

// Sized to the room it is offered, and measured as it is laid out.
toolkit::Element ActionLogFace::view(const State& page, const PageViewInputs& in) const {
  return toolkit::Responsive([&page, in](toolkit::Size offered, toolkit::TextMeasurer& measurer) {
    return action_log_page_view(page, in.action_log_entries, in.running_apps, in.paths,
                                *in.local_time, measurer, offered.width, offered.height);
  });
}

}  // namespace quellmark
