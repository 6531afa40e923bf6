#pragma once

// What the shell asks of the process list: its details dialog is its own, laid over the window
// by the page router, and holds no edit back; the list keeps no drafts.

#include "ui/page_face.h"
#include "ui/pages/process_list/state.h"

namespace quellmark {

struct ProcessListFace final : NothingToDrop<ProcessListPageState> {};

}  // namespace quellmark
