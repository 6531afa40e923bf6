#pragma once

// Power schemes of a simulated machine behind the powrprof-shaped seam. Each call can be given a
// result code, which fails it as the system side would; every mutating call is recorded.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/power_api.h"

namespace quellmark::testing {

struct FakePowerScheme {
  platform::PowerGuid guid;
  std::string name;
  std::string description;
  // (A/C?, setting data1) to value; settings are told apart by the first GUID field.
  std::map<std::pair<bool, std::uint32_t>, std::uint32_t> values;
};

class FakePowerApi final : public platform::PowerApi {
 public:
  Result<std::vector<platform::PowerGuid>, platform::PowerEnumerateError> enumerate_schemes()
      override;
  Result<std::string, platform::PowerTextError> read_friendly_name(
      const platform::PowerGuid& scheme) override;
  Result<std::string, platform::PowerTextError> read_description(
      const platform::PowerGuid& scheme) override;
  platform::OsResult<std::optional<platform::PowerGuid>> active_scheme() override;
  platform::OsResult<void> set_active_scheme(const platform::PowerGuid& scheme) override;
  platform::OsResult<void> delete_scheme(const platform::PowerGuid& scheme) override;
  platform::OsResult<std::uint32_t> read_ac_value(const platform::PowerGuid& scheme,
                                                  const platform::PowerGuid& sub,
                                                  const platform::PowerGuid& setting) override;
  platform::OsResult<std::uint32_t> read_dc_value(const platform::PowerGuid& scheme,
                                                  const platform::PowerGuid& sub,
                                                  const platform::PowerGuid& setting) override;
  platform::OsResult<void> write_ac_value(const platform::PowerGuid& scheme,
                                          const platform::PowerGuid& sub,
                                          const platform::PowerGuid& setting,
                                          std::uint32_t value) override;
  platform::OsResult<void> write_dc_value(const platform::PowerGuid& scheme,
                                          const platform::PowerGuid& sub,
                                          const platform::PowerGuid& setting,
                                          std::uint32_t value) override;

  FakePowerScheme* find(const platform::PowerGuid& guid);

  std::vector<FakePowerScheme> schemes;
  std::optional<platform::PowerGuid> active;
  std::uint32_t enumerate_code = 0;  // fails the enumeration at its first scheme when non-zero
  std::uint32_t get_active_code = 0;
  std::uint32_t set_active_code = 0;
  // One code per call, taken before the fixed codes above; 0 lets that call go through.
  std::deque<std::uint32_t> get_active_codes;
  std::deque<std::uint32_t> set_active_codes;
  // The next successful activation makes this plan active instead (a stub that switches
  // elsewhere).
  std::optional<platform::PowerGuid> activates_instead;
  int get_active_calls = 0;
  std::uint32_t delete_code = 0;       // returned without deleting when non-zero
  bool delete_removes_anyway = false;  // the plan goes even when delete_code is returned
  // Fail the size query of a scheme's name or description (a missing scheme's fails with 2).
  std::uint32_t name_code = 0;
  std::uint32_t description_code = 0;
  // Fails the read of the description after its size query.
  std::uint32_t description_read_code = 0;
  // Fails the write (or read) of the given (A/C?, setting data1) with the code.
  std::map<std::pair<bool, std::uint32_t>, std::uint32_t> value_write_codes;
  std::map<std::pair<bool, std::uint32_t>, std::uint32_t> value_read_codes;
  // "set_active <guid-data1 hex>", "delete ...", "write ac|dc <setting data1 hex>=<value>".
  std::vector<std::string> calls;

  // The copy of a scheme (name, description and values) takes the next GUID, whose first field
  // counts up from `next_duplicate`. Recorded as "duplicate <source data1 hex>", "name <data1
  // hex>=<text>" and "description <data1 hex>=<text>".
  platform::OsResult<std::optional<platform::PowerGuid>> duplicate_scheme(
      const platform::PowerGuid& source) override;
  platform::OsResult<void> write_friendly_name(const platform::PowerGuid& scheme,
                                               const std::uint8_t* buffer,
                                               std::uint32_t size) override;
  platform::OsResult<void> write_description(const platform::PowerGuid& scheme,
                                             const std::uint8_t* buffer,
                                             std::uint32_t size) override;
  std::uint32_t duplicate_code = 0;
  bool duplicate_returns_nothing = false;  // success without a GUID
  std::uint32_t next_duplicate = 0xada00001;
  std::uint32_t name_write_code = 0;
  std::uint32_t description_write_code = 0;
  // Reads of these (A/C?, setting data1) answer the value whatever was written: a setting the
  // system keeps.
  std::map<std::pair<bool, std::uint32_t>, std::uint32_t> value_read_answers;

 private:
  platform::OsResult<std::uint32_t> read_value(bool ac, const platform::PowerGuid& scheme,
                                               const platform::PowerGuid& setting);
  platform::OsResult<void> write_value(bool ac, const platform::PowerGuid& scheme,
                                       const platform::PowerGuid& setting, std::uint32_t value);
  platform::OsResult<void> write_text(const char* what, std::string FakePowerScheme::*field,
                                      std::uint32_t code, const platform::PowerGuid& scheme,
                                      const std::uint8_t* buffer, std::uint32_t size);
};

// Windows' Balanced plan, added and made active.
inline void add_active_balanced_plan(FakePowerApi& power) {
  FakePowerScheme balanced;
  balanced.guid = platform::PowerGuid{
      0x381b4222, 0xf694, 0x41f0, {0x96, 0x85, 0xff, 0x5b, 0xb2, 0x60, 0xdf, 0x2e}};
  balanced.name = "Balanced";
  power.schemes.push_back(balanced);
  power.active = balanced.guid;
}

}  // namespace quellmark::testing
