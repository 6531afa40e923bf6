#pragma once

// The Win32 error codes the simulated machine answers with and tests script, and the seam's error
// for one of them, of the kind the system side's table gives it.

#include <cstdint>
#include <string>

#include "platform/os_error.h"

namespace quellmark::testing {

namespace win32 {
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kAccessDenied = 5;
inline constexpr std::uint32_t kInvalidHandle = 6;
inline constexpr std::uint32_t kInvalidData = 13;
inline constexpr std::uint32_t kNotSupported = 50;
inline constexpr std::uint32_t kInvalidParameter = 87;
inline constexpr std::uint32_t kInsufficientBuffer = 122;
inline constexpr std::uint32_t kProcNotFound = 127;
}  // namespace win32

namespace pdh {
inline constexpr std::uint32_t kCStatusInvalidData = 0xC0000BBA;  // no second sample yet
}  // namespace pdh

inline platform::OsError seam_error(std::uint32_t code, std::string message) {
  return platform::OsError{platform::win32_error_kind(code), code, std::move(message)};
}

// The same for a call that names a process or thread.
inline platform::OsError process_seam_error(std::uint32_t code, std::string message) {
  return platform::OsError{platform::process_error_kind(code), code, std::move(message)};
}

}  // namespace quellmark::testing
