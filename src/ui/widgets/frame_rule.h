#pragma once

#include "toolkit/widget.h"

namespace quellmark {

// The 1 px rule between the frame's parts and a panel's sections; grey at low alpha reads on both
// themes.
toolkit::Element frame_rule();

}  // namespace quellmark
