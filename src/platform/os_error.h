#pragma once

// The failure of an operating-system call, as the seam reports it. The seam decides the kind once;
// callers branch on `kind` and never on the number. `message` is the text for the user and the
// logs (shared, so that a failure repeated every cycle can hand out one copy of the system's
// text); `code` is the raw system code, kept for the texts that quote it, tests and diagnostics.

#include <cstdint>
#include <string>

#include "core/result.h"
#include "core/shared_text.h"

namespace quellmark::platform {

enum class OsErrorKind {
  AccessDenied,  // the system refused the caller, or the privilege it asked for
  NotFound,      // the file, path, key or value is not there
  ProcessGone,   // no process or thread answers to the id any more
  NotSupported,  // the system does not support what was asked (an information class, an operation)
  FunctionMissing,  // the function is missing on this system (see the run-time resolver)
  InvalidParameter,  // the system refused an argument
  NoDataYet,         // a rate counter has not been sampled twice yet
  Failed,
};

struct OsError {
  OsErrorKind kind = OsErrorKind::Failed;
  std::uint32_t code = 0;
  SharedText message;

  friend bool operator==(const OsError&, const OsError&) = default;
};

template <class T>
using OsResult = Result<T, OsError>;

inline Err<OsError> os_error(OsErrorKind kind, std::uint32_t code, SharedText message) {
  return Err<OsError>{OsError{kind, code, std::move(message)}};
}

// The kind of a Win32 error code: the one table the system side and the simulated machine share.
OsErrorKind win32_error_kind(std::uint32_t code);
// The same for a call that names a process or thread, by id or by handle, which answers an
// invalid parameter for an id no process or thread holds any more.
OsErrorKind process_error_kind(std::uint32_t code);
// The same for a query or change of an information class, which a system that does not know the
// class refuses as an invalid parameter.
OsErrorKind information_class_error_kind(std::uint32_t code);

}  // namespace quellmark::platform
