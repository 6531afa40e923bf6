/*
 * Turns the status byte into an optional state, so callers have a third case to handle besides
 * offline and online.
 */
#include "platform/power_source.h"

namespace quellmark::platform {

std::optional<AcLine> ac_line_of(std::uint8_t ac_line_status) {
  switch (ac_line_status) {
    case 0:
      return AcLine::Offline;
    case 1:
      return AcLine::Online;
    default:
      return std::nullopt;
  }
}

}  // namespace quellmark::platform
