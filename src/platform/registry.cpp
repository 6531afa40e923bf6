#include "platform/registry.h"

namespace quellmark::platform {

namespace {

constexpr std::uint32_t kInvalidData = 13;       // ERROR_INVALID_DATA
constexpr std::uint32_t kUnsupportedType = 222;  // ERROR_BAD_FILE_TYPE

}  // namespace

bool registry_access_sets_values(RegistryAccess access) { return access != RegistryAccess::Read; }

OsErrorKind registry_error_kind(std::uint32_t code) {
  switch (code) {
    case 2:   // ERROR_FILE_NOT_FOUND
    case 3:   // ERROR_PATH_NOT_FOUND
    case 15:  // ERROR_INVALID_DRIVE
    case 53:  // ERROR_BAD_NETPATH
    case 67:  // ERROR_BAD_NET_NAME
      return OsErrorKind::NotFound;
    default:
      return win32_error_kind(code);
  }
}

RegistryDwordResult registry_read_failure(RegistryReadError::Step step, OsError error) {
  if (error.kind == OsErrorKind::NotFound) return std::optional<std::uint32_t>();
  return err(RegistryReadError{step, std::move(error)});
}

Result<std::uint32_t, std::uint32_t> registry_dword_of(RegistryValueType type,
                                                       std::span<const std::uint8_t> bytes) {
  const bool little = type == RegistryValueType::Dword;
  if (!little && type != RegistryValueType::DwordBigEndian) return err(kUnsupportedType);
  if (bytes.size() != 4) return err(kInvalidData);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t byte = bytes[little ? i : 3 - i];
    value |= byte << (8 * i);
  }
  return value;
}

}  // namespace quellmark::platform
