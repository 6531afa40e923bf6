#include "ui/pages/priority/face.h"

namespace quellmark {

// Listed for the six priority pages only, each of which names its feature.
toolkit::Element PriorityFace::view(const State& page, const PageViewInputs& in) const {
  return priority_exclusions_section_view(page, in.shown, *page_priority_feature(in.page),
                                          in.running_apps, in.paths);
}

}  // namespace quellmark
