#pragma once

// The Windows power management calls (powrprof) in our own types, one method per call, returning
// the call's Win32 result code (0 is success). Null root power keys throughout.

#include <array>
#include <cstdint>
#include <optional>

namespace quellmark::platform {

struct PowerGuid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend bool operator==(const PowerGuid&, const PowerGuid&) = default;
};

namespace power_error {
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kProcNotFound = 127;
inline constexpr std::uint32_t kMoreData = 234;
inline constexpr std::uint32_t kNoMoreItems = 259;
}  // namespace power_error

class PowerApi {
 public:
  virtual ~PowerApi() = default;

  // PowerEnumerate(null, null, null, ACCESS_SCHEME, index, buffer, 16).
  virtual std::uint32_t enumerate_scheme(std::uint32_t index, PowerGuid& scheme) = 0;
  // PowerReadFriendlyName / PowerReadDescription(null, &scheme, null, null, buffer, &size): with a
  // null buffer the call reports the size it needs.
  virtual std::uint32_t read_friendly_name(const PowerGuid& scheme, std::uint8_t* buffer,
                                           std::uint32_t& size) = 0;
  virtual std::uint32_t read_description(const PowerGuid& scheme, std::uint8_t* buffer,
                                         std::uint32_t& size) = 0;
  // PowerGetActiveScheme; `scheme` stays empty when the call returned no GUID.
  virtual std::uint32_t get_active_scheme(std::optional<PowerGuid>& scheme) = 0;
  virtual std::uint32_t set_active_scheme(const PowerGuid& scheme) = 0;
  virtual std::uint32_t delete_scheme(const PowerGuid& scheme) = 0;
  virtual std::uint32_t read_ac_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                      const PowerGuid& setting, std::uint32_t& value) = 0;
  virtual std::uint32_t read_dc_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                      const PowerGuid& setting, std::uint32_t& value) = 0;
  virtual std::uint32_t write_ac_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                       const PowerGuid& setting, std::uint32_t value) = 0;
  virtual std::uint32_t write_dc_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                       const PowerGuid& setting, std::uint32_t value) = 0;

  // PowerDuplicateScheme(null, &source, &out); `duplicate` stays empty when the call returned no
  // GUID. The system's buffer is released before this returns.
  virtual std::uint32_t duplicate_scheme(const PowerGuid& source,
                                         std::optional<PowerGuid>& duplicate) = 0;
  // PowerWriteFriendlyName / PowerWriteDescription(null, &scheme, null, null, buffer, size) with
  // a NUL-terminated UTF-16 buffer.
  virtual std::uint32_t write_friendly_name(const PowerGuid& scheme, const std::uint8_t* buffer,
                                            std::uint32_t size) = 0;
  virtual std::uint32_t write_description(const PowerGuid& scheme, const std::uint8_t* buffer,
                                          std::uint32_t size) = 0;
};

}  // namespace quellmark::platform
