#include "platform/windows/power_source.h"

#include <windows.h>

namespace quellmark::platform::windows {

std::optional<AcLine> WindowsPowerSource::ac_line() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return std::nullopt;
  return ac_line_of(status.ACLineStatus);
}

}  // namespace quellmark::platform::windows
