#pragma once

#include "platform/own_process_power.h"

namespace quellmark::platform::windows {

// GetProcessInformation and SetProcessInformation are resolved at run time; under Wine they fail
// and the caller reports the code.
class WindowsOwnProcessPower final : public OwnProcessPower {
 public:
  OsResult<ThrottlingValues> power_throttling() override;
  OsResult<std::uint32_t> priority_class() override;
  OsResult<void> set_power_throttling(const ThrottlingValues& value) override;
  OsResult<void> set_priority_class(std::uint32_t value) override;
};

}  // namespace quellmark::platform::windows
