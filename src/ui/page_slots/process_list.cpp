#include "ui/page_slots/process_list.h"

namespace quellmark {

void set_suspended_process_ids(ProcessListPage& page, const std::vector<std::uint32_t>& ids) {
  if (page.suspended_process_ids != ids) page.suspended_process_ids = ids;
}

void clear_process_list_snapshot(ProcessListPage& page, const ProcessListMessage& arriving) {
  if (arriving.kind == ProcessListMessage::Kind::SnapshotLoaded) page.refresh_in_flight = false;
  ++page.generation;
}

}  // namespace quellmark
