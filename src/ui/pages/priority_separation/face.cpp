#include "ui/pages/priority_separation/face.h"

namespace quellmark {

toolkit::Element PrioritySeparationFace::view(const State& page, const PageViewInputs&) const {
  return win32_priority_separation_view(page);
}

}  // namespace quellmark
