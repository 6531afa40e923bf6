/*
 * Supplies a shared horizontal divider, mid-grey at 30 percent alpha.
 */
#include "ui/widgets/frame_rule.h"

#include "toolkit/widgets.h"

namespace quellmark {

toolkit::Element frame_rule() {
  return toolkit::Rule::horizontal(1, toolkit::Color{0.5f, 0.5f, 0.5f, 0.3f});
}

}  // namespace quellmark
