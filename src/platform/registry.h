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

// The access a key is opened or created with.
enum class RegistryAccess : std::uint8_t {
  Read,
  Write,
  AllAccess,
  SetValue,  // values set and deleted only, as Write and AllAccess also allow
};
// Whether a key opened with `access` may have its values set and deleted.
bool registry_access_sets_values(RegistryAccess access);

// The types of value the program writes and reads; Other is any type it has no use for.
enum class RegistryValueType : std::uint8_t {
  String,  // UTF-16 text and its terminator
  Binary,
  Dword,           // four bytes, little-endian
  DwordBigEndian,  // four bytes, big-endian
  Qword,
  Other,
};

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

// The kind of a failed registry call's code: NotFound for a key or value that is not there (a
// missing file, path, drive or network name), else the kind any system call's code has.
OsErrorKind registry_error_kind(std::uint32_t code);
// A failed step as a read's outcome: none when the key or value is not there.
RegistryDwordResult registry_read_failure(RegistryReadError::Step step, OsError error);
// The DWORD a value of `type` holding `bytes` gives: four bytes of a Dword or DwordBigEndian;
// else the system's code that says why not (a bad file type for another type, invalid data for
// another size).
Result<std::uint32_t, std::uint32_t> registry_dword_of(RegistryValueType type,
                                                       std::span<const std::uint8_t> bytes);

// A value to write. Text is kept as UTF-8 and stored by the system side as its UTF-16LE code
// units and one terminating NUL; every other type is stored as `bytes`.
struct RegistryValue {
  RegistryValueType type = RegistryValueType::Binary;
  std::vector<std::uint8_t> bytes;
  std::string text;

  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

inline RegistryValue registry_text_value(std::string text) {
  return RegistryValue{RegistryValueType::String, {}, std::move(text)};
}

inline RegistryValue registry_dword_value(std::uint32_t value) {
  return RegistryValue{
      RegistryValueType::Dword,
      {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
       static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)},
      {}};
}

class Registry {
 public:
  virtual ~Registry() = default;

  // RegOpenKeyExW; never creates the key, and a missing one fails as NotFound.
  virtual OsResult<std::unique_ptr<RegistryKey>> open_key(RegistryRoot root,
                                                          std::string_view subkey,
                                                          RegistryAccess access) = 0;
  // RegCreateKeyExW under HKEY_CURRENT_USER, non-volatile: a missing key is created, an existing
  // one opened with the access asked for. A failure leaves nothing open.
  virtual OsResult<std::unique_ptr<RegistryKey>> create_current_user_key(std::string_view subkey,
                                                                         RegistryAccess access) = 0;
  // Opens the key for reading, reads the value whole and closes the key.
  virtual RegistryDwordResult read_dword(RegistryRoot root, std::string_view subkey,
                                         std::string_view name) = 0;
  // RegSetValueExW; a failure leaves the key open for its owner.
  virtual OsResult<void> set_registry_value(RegistryKey& key, std::string_view name,
                                            const RegistryValue& value) = 0;
  // RegDeleteValueW; a missing value fails as NotFound.
  virtual OsResult<void> delete_value(RegistryKey& key, std::string_view name) = 0;
};

}  // namespace quellmark::platform
