/*
 * Sorts Win32 error codes into kinds through one general table and two wrappers, each of which
 * gives an invalid parameter the meaning it has for its sort of call.
 */
#include "platform/os_error.h"

namespace quellmark::platform {

namespace {

constexpr std::uint32_t kInvalidParameter = 87;  // ERROR_INVALID_PARAMETER

}  // namespace

OsErrorKind win32_error_kind(std::uint32_t code) {
  switch (code) {
    case 5:     // ERROR_ACCESS_DENIED
    case 1300:  // ERROR_NOT_ALL_ASSIGNED: the token was refused the privilege
      return OsErrorKind::AccessDenied;
    case 2:  // ERROR_FILE_NOT_FOUND
    case 3:  // ERROR_PATH_NOT_FOUND
      return OsErrorKind::NotFound;
    case kInvalidParameter:
      return OsErrorKind::InvalidParameter;
    case 50:  // ERROR_NOT_SUPPORTED
      return OsErrorKind::NotSupported;
    case 127:  // ERROR_PROC_NOT_FOUND
      return OsErrorKind::FunctionMissing;
    default:
      return OsErrorKind::Failed;
  }
}

OsErrorKind process_error_kind(std::uint32_t code) {
  if (code == kInvalidParameter) return OsErrorKind::ProcessGone;
  return win32_error_kind(code);
}

OsErrorKind information_class_error_kind(std::uint32_t code) {
  // Must come before the process mapping, which would report the same code as a vanished process.
  // Code 87 thus gives NotSupported here, ProcessGone there and InvalidParameter in the plain
  // table.
  if (code == kInvalidParameter) return OsErrorKind::NotSupported;
  return process_error_kind(code);
}

}  // namespace quellmark::platform
