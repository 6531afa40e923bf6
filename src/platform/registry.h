#pragma once

// The registry: keys opened or created under a root, values read into a buffer of a given size
// and written, and the system's message for a status code. Shaped after the Win32 calls so the
// callers decide every step (not-found codes, buffer growth, value types) and can be tested on
// exact states. Names are UTF-8; statuses are the raw Win32 codes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"

namespace quellmark::platform {

enum class RegistryRoot : std::uint8_t { LocalMachine, CurrentUser };

// Key access rights, with the values Windows gives them.
namespace registry_access {
inline constexpr std::uint32_t kRead = 0x20019;       // KEY_READ
inline constexpr std::uint32_t kWrite = 0x20006;      // KEY_WRITE
inline constexpr std::uint32_t kAllAccess = 0xF003F;  // KEY_ALL_ACCESS
inline constexpr std::uint32_t kSetValue = 0x0002;    // KEY_SET_VALUE, part of both above
}  // namespace registry_access

// Value types, with the values Windows gives them.
namespace registry_type {
inline constexpr std::uint32_t kString = 1;          // REG_SZ
inline constexpr std::uint32_t kBinary = 3;          // REG_BINARY
inline constexpr std::uint32_t kDword = 4;           // REG_DWORD, little-endian
inline constexpr std::uint32_t kDwordBigEndian = 5;  // REG_DWORD_BIG_ENDIAN
inline constexpr std::uint32_t kQword = 11;          // REG_QWORD
}  // namespace registry_type

inline constexpr std::uint32_t kRegistryMoreData = 234;  // ERROR_MORE_DATA

// An open key; the destructor closes it and ignores a failed close.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
};

// The outcome of one RegQueryValueExW with a buffer of a given size.
struct RegistryQuery {
  // 0; kRegistryMoreData when the value does not fit (then `size` is the size it needs); or the
  // failure's code.
  std::uint32_t status = 0;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> data;  // the `size` bytes read, on success
};

// A value to write. Text (REG_SZ) is kept as UTF-8 and stored by the system side as its UTF-16LE
// code units and one terminating NUL; every other type is stored as `bytes`.
struct RegistryValue {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> bytes;
  std::string text;

  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

inline RegistryValue registry_text_value(std::string text) {
  return RegistryValue{registry_type::kString, {}, std::move(text)};
}

inline RegistryValue registry_dword_value(std::uint32_t value) {
  return RegistryValue{
      registry_type::kDword,
      {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
       static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)},
      {}};
}

class Registry {
 public:
  virtual ~Registry() = default;

  // RegOpenKeyExW; never creates the key.
  virtual OsResult<std::unique_ptr<RegistryKey>> open_key(RegistryRoot root,
                                                          std::string_view subkey,
                                                          std::uint32_t access) = 0;
  // RegCreateKeyExW under HKEY_CURRENT_USER, non-volatile: a missing key is created, an existing
  // one opened with the access asked for. A failure leaves nothing open.
  virtual OsResult<std::unique_ptr<RegistryKey>> create_current_user_key(std::string_view subkey,
                                                                         std::uint32_t access) = 0;
  virtual RegistryQuery query_value(RegistryKey& key, std::string_view name,
                                    std::uint32_t capacity) = 0;
  // RegSetValueExW; a failure leaves the key open for its owner.
  virtual OsResult<void> set_registry_value(RegistryKey& key, std::string_view name,
                                            const RegistryValue& value) = 0;
  // RegDeleteValueW; the raw code tells a missing value from other failures.
  virtual OsResult<void> delete_value(RegistryKey& key, std::string_view name) = 0;
  // The system's message for a status code.
  virtual std::string error_text(std::uint32_t code) = 0;
};

}  // namespace quellmark::platform
