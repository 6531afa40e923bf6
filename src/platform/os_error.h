#pragma once

// The failure of an operating-system call, as the seam reports it. Callers branch on `kind`;
// `message` is the text for the user and the logs (shared, so that a failure repeated every cycle
// can hand out one copy of the system's text); `code` is the raw system code, kept for tests and
// diagnostics.

#include <cstdint>
#include <string>

#include "core/result.h"
#include "core/shared_text.h"

namespace quellmark::platform {

enum class OsErrorKind {
  AccessDenied,
  NotFound,
  ProcessGone,
  NotSupported,  // the function is missing on this system (see the run-time resolver)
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

}  // namespace quellmark::platform
