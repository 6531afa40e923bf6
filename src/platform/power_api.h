#pragma once

// The Windows power management calls (powrprof) in our own types, one method per call. The
// enumeration runs to its end and a text is read at the size the system asks for on the system
// side; failures are classified there and keep the system's code for the texts that quote it.
// Null root power keys throughout.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/os_error.h"

namespace quellmark::platform {

struct PowerGuid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend bool operator==(const PowerGuid&, const PowerGuid&) = default;
};

// The enumeration failed at the scheme of this index.
struct PowerEnumerateError {
  std::uint32_t index = 0;
  OsError error;
};

// A scheme's text could not be read: the query of its size, or the read itself, failed.
struct PowerTextError {
  enum class Step : std::uint8_t { Size, Read };
  Step step = Step::Read;
  OsError error;
};

class PowerApi {
 public:
  virtual ~PowerApi() = default;

  // PowerEnumerate(null, null, null, ACCESS_SCHEME, index, buffer, 16) from index 0 until the
  // system has no more: every scheme in the system's order.
  virtual Result<std::vector<PowerGuid>, PowerEnumerateError> enumerate_schemes() = 0;
  // PowerReadFriendlyName / PowerReadDescription(null, &scheme, null, null, buffer, &size): the
  // size first, then the text (empty when the size is 0).
  virtual Result<std::string, PowerTextError> read_friendly_name(const PowerGuid& scheme) = 0;
  virtual Result<std::string, PowerTextError> read_description(const PowerGuid& scheme) = 0;
  // PowerGetActiveScheme; none when the call returned no GUID.
  virtual OsResult<std::optional<PowerGuid>> active_scheme() = 0;
  virtual OsResult<void> set_active_scheme(const PowerGuid& scheme) = 0;
  // PowerDeleteScheme; a scheme that is not there fails as NotFound.
  virtual OsResult<void> delete_scheme(const PowerGuid& scheme) = 0;
  virtual OsResult<std::uint32_t> read_ac_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                                const PowerGuid& setting) = 0;
  virtual OsResult<std::uint32_t> read_dc_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                                const PowerGuid& setting) = 0;
  virtual OsResult<void> write_ac_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                        const PowerGuid& setting, std::uint32_t value) = 0;
  virtual OsResult<void> write_dc_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                        const PowerGuid& setting, std::uint32_t value) = 0;

  // PowerDuplicateScheme(null, &source, &out); none when the call returned no GUID. The system's
  // buffer is released before this returns.
  virtual OsResult<std::optional<PowerGuid>> duplicate_scheme(const PowerGuid& source) = 0;
  // PowerWriteFriendlyName / PowerWriteDescription(null, &scheme, null, null, buffer, size) with
  // a NUL-terminated UTF-16 buffer.
  virtual OsResult<void> write_friendly_name(const PowerGuid& scheme, const std::uint8_t* buffer,
                                             std::uint32_t size) = 0;
  virtual OsResult<void> write_description(const PowerGuid& scheme, const std::uint8_t* buffer,
                                           std::uint32_t size) = 0;
};

}  // namespace quellmark::platform
