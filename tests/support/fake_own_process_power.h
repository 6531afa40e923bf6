#pragma once

// The own process's priority class and power throttling, in memory. Writes can fail or be
// "adjusted" (the system keeps another value than written); everything written is recorded.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/own_process_power.h"

namespace quellmark::testing {

class FakeOwnProcessPower final : public platform::OwnProcessPower {
 public:
  platform::OsResult<platform::ThrottlingValues> power_throttling() override {
    if (read_throttling_code) return error(*read_throttling_code);
    return throttling;
  }
  platform::OsResult<std::uint32_t> priority_class() override {
    if (read_priority_code) return error(*read_priority_code);
    return priority;
  }
  platform::OsResult<void> set_power_throttling(const platform::ThrottlingValues& value) override {
    writes.push_back("throttling " + std::to_string(value.control_mask) + "/" +
                     std::to_string(value.state_mask));
    if (!throttling_codes.empty()) {
      const std::uint32_t code = throttling_codes.front();
      throttling_codes.erase(throttling_codes.begin());
      if (code) return error(code);
    }
    throttling = value;
    return {};
  }
  platform::OsResult<void> set_priority_class(std::uint32_t value) override {
    writes.push_back("priority " + std::to_string(value));
    if (!priority_codes.empty()) {
      const std::uint32_t code = priority_codes.front();
      priority_codes.erase(priority_codes.begin());
      if (code) return error(code);
    }
    priority = priority_override.value_or(value);
    return {};
  }

  platform::ThrottlingValues throttling{1, 0, 0};
  std::uint32_t priority = 0x20;
  std::optional<std::uint32_t> read_throttling_code;
  std::optional<std::uint32_t> read_priority_code;
  // Results of the next writes, in order; 0 is success. Empty: success.
  std::vector<std::uint32_t> throttling_codes;
  std::vector<std::uint32_t> priority_codes;
  // The priority the system keeps whatever is written.
  std::optional<std::uint32_t> priority_override;
  std::vector<std::string> writes;

 private:
  static Err<platform::OsError> error(std::uint32_t code) {
    return platform::os_error(platform::OsErrorKind::Failed, code, "failed");
  }
};

}  // namespace quellmark::testing
