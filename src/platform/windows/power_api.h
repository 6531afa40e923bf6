#pragma once

// powrprof on Win32. Every function is resolved at run time (Wine 8 exports few of them); a
// missing one answers ERROR_PROC_NOT_FOUND (127).

#include <cstdint>
#include <functional>

#include "platform/power_api.h"

namespace quellmark::platform::windows {

// A machine has a handful of plans; a list that runs past this many never ends.
inline constexpr std::uint32_t kMaxEnumeratedSchemes = 1024;

// The enumeration over one PowerEnumerate call per index, from 0 until ERROR_NO_MORE_ITEMS; an
// answer at index kMaxEnumeratedSchemes still naming a plan fails there.
Result<std::vector<PowerGuid>, PowerEnumerateError> enumerate_to_end(
    const std::function<std::uint32_t(std::uint32_t index, PowerGuid& scheme)>& call);
// The two-call read of a text: with a null buffer the call reports the size it needs (answering
// ERROR_MORE_DATA or success), then fills a buffer of that size with UTF-16 units.
Result<std::string, PowerTextError> read_sized_text(
    const std::function<std::uint32_t(std::uint8_t* buffer, std::uint32_t& size)>& call);

class WindowsPowerApi final : public PowerApi {
 public:
  Result<std::vector<PowerGuid>, PowerEnumerateError> enumerate_schemes() override;
  Result<std::string, PowerTextError> read_friendly_name(const PowerGuid& scheme) override;
  Result<std::string, PowerTextError> read_description(const PowerGuid& scheme) override;
  OsResult<std::optional<PowerGuid>> active_scheme() override;
  OsResult<void> set_active_scheme(const PowerGuid& scheme) override;
  OsResult<void> delete_scheme(const PowerGuid& scheme) override;
  OsResult<std::uint32_t> read_ac_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                        const PowerGuid& setting) override;
  OsResult<std::uint32_t> read_dc_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                        const PowerGuid& setting) override;
  OsResult<void> write_ac_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                const PowerGuid& setting, std::uint32_t value) override;
  OsResult<void> write_dc_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                const PowerGuid& setting, std::uint32_t value) override;
  OsResult<std::optional<PowerGuid>> duplicate_scheme(const PowerGuid& source) override;
  OsResult<void> write_friendly_name(const PowerGuid& scheme, const std::uint8_t* buffer,
                                     std::uint32_t size) override;
  OsResult<void> write_description(const PowerGuid& scheme, const std::uint8_t* buffer,
                                   std::uint32_t size) override;
};

}  // namespace quellmark::platform::windows
