#pragma once

// The registry: keys opened or created under a root, values written and deleted, and a DWORD value
// read whole. A read tells a key or value that is not there from a failed step; the buffer's
// growth and the system's codes stay on the system side. Names are UTF-8.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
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

// An open key; the destructor closes it and ignores a failed close.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
};

// The step of a read that failed, with the system's error.
struct RegistryReadError {
  enum class Step : std::uint8_t { Open, Read };
  Step step = Step::Read;
  OsError error;
};
// A DWORD value; none when its key or the value itself is not there.
using RegistryDwordResult = Result<std::optional<std::uint32_t>, RegistryReadError>;

// A failed step as a read's outcome: none when its code says the key or value is not there (a
// missing file, path, drive or network name).
RegistryDwordResult registry_read_failure(RegistryReadError::Step step, OsError error);
// The DWORD a value of `type` holding `bytes` gives: four bytes of REG_DWORD or
// REG_DWORD_BIG_ENDIAN; else the code that says why not (ERROR_BAD_FILE_TYPE for another type,
// ERROR_INVALID_DATA for another size).
Result<std::uint32_t, std::uint32_t> registry_dword_of(std::uint32_t type,
                                                       std::span<const std::uint8_t> bytes);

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
  // Opens the key for reading, reads the value whole and closes the key.
  virtual RegistryDwordResult read_dword(RegistryRoot root, std::string_view subkey,
                                         std::string_view name) = 0;
  // RegSetValueExW; a failure leaves the key open for its owner.
  virtual OsResult<void> set_registry_value(RegistryKey& key, std::string_view name,
                                            const RegistryValue& value) = 0;
  // RegDeleteValueW; the raw code tells a missing value from other failures.
  virtual OsResult<void> delete_value(RegistryKey& key, std::string_view name) = 0;
};

}  // namespace quellmark::platform
