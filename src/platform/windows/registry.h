#pragma once

// The registry on Win32 (advapi32).

#include <cstdint>
#include <vector>

#include "platform/registry.h"

namespace quellmark::platform::windows {

// The bytes RegSetValueExW is handed for a value: text as UTF-16LE code units and one NUL (the
// count includes it), anything else as given.
std::vector<std::uint8_t> registry_value_bytes(const RegistryValue& value);

class WindowsRegistry final : public Registry {
 public:
  OsResult<std::unique_ptr<RegistryKey>> open_key(RegistryRoot root, std::string_view subkey,
                                                  RegistryAccess access) override;
  OsResult<std::unique_ptr<RegistryKey>> create_current_user_key(std::string_view subkey,
                                                                 RegistryAccess access) override;
  RegistryDwordResult read_dword(RegistryRoot root, std::string_view subkey,
                                 std::string_view name) override;
  OsResult<void> set_registry_value(RegistryKey& key, std::string_view name,
                                    const RegistryValue& value) override;
  OsResult<void> delete_value(RegistryKey& key, std::string_view name) override;
};

}  // namespace quellmark::platform::windows
