#include "platform/windows/power_source.h"

#include <windows.h>

namespace quellmark::platform::windows {

std::optional<std::uint8_t> WindowsPowerSource::ac_line_status() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return std::nullopt;
  return status.ACLineStatus;
}

}  // namespace quellmark::platform::windows
