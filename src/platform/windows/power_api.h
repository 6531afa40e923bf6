#pragma once

// powrprof on Win32. Every function is resolved at run time (Wine 8 exports few of them); a
// missing one answers ERROR_PROC_NOT_FOUND (127).

#include "platform/power_api.h"

namespace quellmark::platform::windows {

class WindowsPowerApi final : public PowerApi {
 public:
  std::uint32_t enumerate_scheme(std::uint32_t index, PowerGuid& scheme) override;
  std::uint32_t read_friendly_name(const PowerGuid& scheme, std::uint8_t* buffer,
                                   std::uint32_t& size) override;
  std::uint32_t read_description(const PowerGuid& scheme, std::uint8_t* buffer,
                                 std::uint32_t& size) override;
  std::uint32_t get_active_scheme(std::optional<PowerGuid>& scheme) override;
  std::uint32_t set_active_scheme(const PowerGuid& scheme) override;
  std::uint32_t delete_scheme(const PowerGuid& scheme) override;
  std::uint32_t read_ac_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                              const PowerGuid& setting, std::uint32_t& value) override;
  std::uint32_t read_dc_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                              const PowerGuid& setting, std::uint32_t& value) override;
  std::uint32_t write_ac_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                               const PowerGuid& setting, std::uint32_t value) override;
  std::uint32_t write_dc_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                               const PowerGuid& setting, std::uint32_t value) override;
  std::uint32_t duplicate_scheme(const PowerGuid& source,
                                 std::optional<PowerGuid>& duplicate) override;
  std::uint32_t write_friendly_name(const PowerGuid& scheme, const std::uint8_t* buffer,
                                    std::uint32_t size) override;
  std::uint32_t write_description(const PowerGuid& scheme, const std::uint8_t* buffer,
                                  std::uint32_t size) override;
};

}  // namespace quellmark::platform::windows
