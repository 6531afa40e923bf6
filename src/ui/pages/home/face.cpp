#include "ui/pages/home/face.h"

#include "toolkit/widgets.h"

namespace quellmark {

// Sized to the width it is offered.
toolkit::Element HomeFace::view(const State& page, const PageViewInputs& in) const {
  return toolkit::Responsive(
      [&page, store = in.settings_store, status = in.status_kept](toolkit::Size offered) {
        return home_page_view(home_view_of(page), store->edited_settings(), *status,
                              offered.width);
      });
}

}  // namespace quellmark
