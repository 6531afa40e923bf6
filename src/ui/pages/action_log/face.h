#pragma once

// What the shell asks of the Action Log: it opens no editor and keeps no drafts.

#include "ui/page_face.h"
#include "ui/pages/action_log/state.h"

namespace quellmark {

struct ActionLogFace final : NothingToDrop<ActionLogPageState> {};

}  // namespace quellmark
