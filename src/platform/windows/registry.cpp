#include "platform/windows/registry.h"

#include <windows.h>

#include <limits>
#include <span>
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

REGSAM native_access(RegistryAccess access) {
  switch (access) {
    case RegistryAccess::Read:
      return KEY_READ;
    case RegistryAccess::Write:
      return KEY_WRITE;
    case RegistryAccess::AllAccess:
      return KEY_ALL_ACCESS;
    case RegistryAccess::SetValue:
      return KEY_SET_VALUE;
  }
  return KEY_READ;
}

// The value types the program knows, each beside the system's number for it.
struct ValueTypeNumber {
  RegistryValueType type;
  DWORD number;
};
constexpr ValueTypeNumber kValueTypes[] = {
    {RegistryValueType::String, REG_SZ},
    {RegistryValueType::Binary, REG_BINARY},
    {RegistryValueType::Dword, REG_DWORD},
    {RegistryValueType::DwordBigEndian, REG_DWORD_BIG_ENDIAN},
    {RegistryValueType::Qword, REG_QWORD},
};

DWORD native_type(RegistryValueType type) {
  for (const ValueTypeNumber& known : kValueTypes)
    if (known.type == type) return known.number;
  return REG_NONE;
}

RegistryValueType value_type(DWORD number) {
  for (const ValueTypeNumber& known : kValueTypes)
    if (known.number == number) return known.type;
  return RegistryValueType::Other;
}

// A failed registry call, its missing keys and values told apart.
OsError registry_error(LSTATUS status) {
  const auto code = static_cast<std::uint32_t>(status);
  OsError error = windows_error(code);
  error.kind = registry_error_kind(code);
  return error;
}

}  // namespace

std::vector<std::uint8_t> registry_value_bytes(const RegistryValue& value) {
  if (value.type != RegistryValueType::String) return value.bytes;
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
                                                                 RegistryAccess access) {
  const std::wstring path = to_wide(subkey);
  HKEY key = nullptr;
  const LSTATUS status =
      RegOpenKeyExW(root_key(root), path.c_str(), 0, native_access(access), &key);
  if (status != ERROR_SUCCESS) return err(registry_error(status));
  return std::unique_ptr<RegistryKey>(std::make_unique<WindowsRegistryKey>(key));
}

OsResult<std::unique_ptr<RegistryKey>> WindowsRegistry::create_current_user_key(
    std::string_view subkey, RegistryAccess access) {
  const std::wstring path = to_wide(subkey);
  HKEY key = nullptr;
  DWORD disposition = 0;
  const LSTATUS status =
      RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      native_access(access), nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS) return err(registry_error(status));
  return std::unique_ptr<RegistryKey>(std::make_unique<WindowsRegistryKey>(key));
}

RegistryDwordResult WindowsRegistry::read_dword(RegistryRoot root, std::string_view subkey,
                                                std::string_view name) {
  using Step = RegistryReadError::Step;
  auto opened = open_key(root, subkey, RegistryAccess::Read);
  if (!opened) return registry_read_failure(Step::Open, std::move(opened).error());
  const std::wstring value_name = to_wide(name);
  // Most values fit the first buffer; a larger one is read again at the size it reports, and
  // one that keeps growing past what a 32-bit size holds is a failed read.
  constexpr DWORD kFirstBuffer = 2048;
  constexpr DWORD kLargest = std::numeric_limits<DWORD>::max();
  std::vector<BYTE> buffer(kFirstBuffer);
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS status = ERROR_MORE_DATA;
  for (;;) {
    size = static_cast<DWORD>(buffer.size());
    status = RegQueryValueExW(native(**opened), value_name.c_str(), nullptr, &type,
                              buffer.data(), &size);
    if (status != ERROR_MORE_DATA) break;
    const DWORD capacity = static_cast<DWORD>(buffer.size());
    if (capacity == kLargest) break;
    const DWORD doubled = capacity > kLargest / 2 ? kLargest : capacity * 2;
    buffer.resize(size > capacity ? size : doubled);
  }
  if (status != ERROR_SUCCESS) return registry_read_failure(Step::Read, registry_error(status));
  const std::size_t read = size < buffer.size() ? size : buffer.size();
  auto value =
      registry_dword_of(value_type(type), std::span<const std::uint8_t>(buffer.data(), read));
  if (!value) return registry_read_failure(Step::Read, windows_error(value.error()));
  return std::optional<std::uint32_t>(*value);
}

OsResult<void> WindowsRegistry::set_registry_value(RegistryKey& key, std::string_view name,
                                                   const RegistryValue& value) {
  const std::wstring value_name = to_wide(name);
  const std::vector<std::uint8_t> bytes = registry_value_bytes(value);
  const LSTATUS status =
      RegSetValueExW(native(key), value_name.c_str(), 0, native_type(value.type),
                     bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()));
  if (status != ERROR_SUCCESS) return err(registry_error(status));
  return {};
}

OsResult<void> WindowsRegistry::delete_value(RegistryKey& key, std::string_view name) {
  const LSTATUS status = RegDeleteValueW(native(key), to_wide(name).c_str());
  if (status != ERROR_SUCCESS) return err(registry_error(status));
  return {};
}

}  // namespace quellmark::platform::windows
