#include "platform/windows/registry.h"

#include <windows.h>

#include <string>

#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

class WindowsRegistryKey final : public RegistryKey {
 public:
  explicit WindowsRegistryKey(HKEY key) : key_(key) {}
  ~WindowsRegistryKey() override { RegCloseKey(key_); }
  WindowsRegistryKey(const WindowsRegistryKey&) = delete;
  WindowsRegistryKey& operator=(const WindowsRegistryKey&) = delete;

  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

HKEY native(RegistryKey& key) { return static_cast<WindowsRegistryKey&>(key).get(); }

HKEY root_key(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

std::vector<std::uint8_t> registry_value_bytes(const RegistryValue& value) {
  if (value.type != REG_SZ) return value.bytes;
  const std::wstring wide = to_wide(value.text);
  std::vector<std::uint8_t> bytes;
  bytes.reserve((wide.size() + 1) * 2);
  for (wchar_t unit : wide) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

OsResult<std::unique_ptr<RegistryKey>> WindowsRegistry::open_key(RegistryRoot root,
                                                                 std::string_view subkey,
                                                                 std::uint32_t access) {
  const std::wstring path = to_wide(subkey);
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExW(root_key(root), path.c_str(), 0, access, &key);
  if (status != ERROR_SUCCESS) return err(windows_error(static_cast<std::uint32_t>(status)));
  return std::unique_ptr<RegistryKey>(std::make_unique<WindowsRegistryKey>(key));
}

OsResult<std::unique_ptr<RegistryKey>> WindowsRegistry::create_current_user_key(
    std::string_view subkey, std::uint32_t access) {
  const std::wstring path = to_wide(subkey);
  HKEY key = nullptr;
  DWORD disposition = 0;
  const LSTATUS status =
      RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                      nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS) return err(windows_error(static_cast<std::uint32_t>(status)));
  return std::unique_ptr<RegistryKey>(std::make_unique<WindowsRegistryKey>(key));
}

RegistryQuery WindowsRegistry::query_value(RegistryKey& key, std::string_view name,
                                           std::uint32_t capacity) {
  const std::wstring value_name = to_wide(name);
  std::vector<BYTE> buffer(capacity);
  DWORD type = 0;
  DWORD size = capacity;
  const LSTATUS status = RegQueryValueExW(native(key), value_name.c_str(), nullptr, &type,
                                          buffer.empty() ? nullptr : buffer.data(), &size);
  RegistryQuery query;
  query.status = static_cast<std::uint32_t>(status);
  query.type = type;
  query.size = size;
  if (status == ERROR_SUCCESS) {
    buffer.resize(size < buffer.size() ? size : buffer.size());
    query.data.assign(buffer.begin(), buffer.end());
  }
  return query;
}

OsResult<void> WindowsRegistry::set_registry_value(RegistryKey& key, std::string_view name,
                                                   const RegistryValue& value) {
  const std::wstring value_name = to_wide(name);
  const std::vector<std::uint8_t> bytes = registry_value_bytes(value);
  const LSTATUS status =
      RegSetValueExW(native(key), value_name.c_str(), 0, value.type,
                     bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()));
  if (status != ERROR_SUCCESS) return err(windows_error(static_cast<std::uint32_t>(status)));
  return {};
}

OsResult<void> WindowsRegistry::delete_value(RegistryKey& key, std::string_view name) {
  const LSTATUS status = RegDeleteValueW(native(key), to_wide(name).c_str());
  if (status != ERROR_SUCCESS) return err(windows_error(static_cast<std::uint32_t>(status)));
  return {};
}

std::string WindowsRegistry::error_text(std::uint32_t code) { return windows_error_text(code); }

}  // namespace quellmark::platform::windows
