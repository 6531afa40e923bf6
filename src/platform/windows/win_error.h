#pragma once

#include <cstdint>
#include <string>

#include "platform/os_error.h"

namespace quellmark::platform::windows {

// The system's message for a Win32 error code, without the trailing line break; "Windows error N"
// when the system has none.
std::string windows_error_text(std::uint32_t code);
// The same, but empty when the system has no text for the code (HRESULTs included).
std::string windows_error_description(std::uint32_t code);

// windows_error_text as a shared text, formatted once for each code a process meets often.
SharedText windows_error_message(std::uint32_t code);

// The seam's kind of a Win32 error code (platform::win32_error_kind).
inline OsErrorKind windows_error_kind(std::uint32_t code) { return win32_error_kind(code); }

// An OsError for the given code (the calling thread's last error when omitted).
OsError windows_error(std::uint32_t code);
OsError last_windows_error();
// The same for a call that names a process or thread (platform::process_error_kind).
OsError process_error(std::uint32_t code);
OsError last_process_error();

}  // namespace quellmark::platform::windows
