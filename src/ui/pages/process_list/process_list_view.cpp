#include "toolkit/widgets.h"
#include "ui/page_slots/process_list.h"

namespace quellmark {

toolkit::Element process_list_page_view(const ProcessListState&, const ProcessListViewInputs&) {
  return toolkit::Column();
}
toolkit::Element process_list_filters_view(const ProcessListState&) { return toolkit::Column(); }

}  // namespace quellmark
