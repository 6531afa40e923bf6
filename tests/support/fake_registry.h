#pragma once

// The simulated registry: keys of two roots holding typed values, names compared without regard
// to ASCII case as Windows does, handles that remember the access they were opened with, and
// scripted failures per call and key.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace quellmark::testing {

struct FakeRegistryData {
  platform::RegistryValueType type = platform::RegistryValueType::Binary;
  std::vector<std::uint8_t> bytes;

  friend bool operator==(const FakeRegistryData&, const FakeRegistryData&) = default;
};

class FakeRegistry final : public platform::Registry {
 public:
  using Root = platform::RegistryRoot;

  // Makes the key (and sets the value) without going through the seam.
  void add_key(Root root, std::string_view subkey);
  void put(Root root, std::string_view subkey, std::string_view name, FakeRegistryData data);
  void put_dword(Root root, std::string_view subkey, std::string_view name, std::uint32_t value);
  bool has_key(Root root, std::string_view subkey) const;
  std::optional<FakeRegistryData> get(Root root, std::string_view subkey,
                                      std::string_view name) const;
  // The value when it is a 4-byte REG_DWORD.
  std::optional<std::uint32_t> get_dword(Root root, std::string_view subkey,
                                         std::string_view name) const;
  // The next `call` ("open", "create", "query", "set" or "delete") on this subkey, under either root, fails
  // with `code`.
  void fail_next(std::string call, std::string_view subkey, std::uint32_t code);

  platform::OsResult<std::unique_ptr<platform::RegistryKey>> open_key(
      Root root, std::string_view subkey, platform::RegistryAccess access) override;
  platform::OsResult<std::unique_ptr<platform::RegistryKey>> create_current_user_key(
      std::string_view subkey, platform::RegistryAccess access) override;
  platform::RegistryDwordResult read_dword(Root root, std::string_view subkey,
                                           std::string_view name) override;
  platform::OsResult<void> set_registry_value(platform::RegistryKey& key, std::string_view name,
                                              const platform::RegistryValue& value) override;
  platform::OsResult<void> delete_value(platform::RegistryKey& key,
                                        std::string_view name) override;
  // "Fake error {code}", or the system's text for the codes the tests meet.
  std::string error_text(std::uint32_t code);

  // Every write that reached a value, as "root\subkey\name".
  std::vector<std::string> writes;
  int live_keys = 0;

 private:
  using KeyId = std::pair<Root, std::string>;  // subkey ASCII-lower-cased
  using Values = std::map<std::string, FakeRegistryData>;

  static KeyId key_id(Root root, std::string_view subkey);
  std::optional<std::uint32_t> scripted(const std::string& call, const KeyId& key);

  std::map<KeyId, Values> keys_;
  std::map<std::pair<std::string, std::string>, std::uint32_t> failures_;  // (call, subkey)
};

}  // namespace quellmark::testing
