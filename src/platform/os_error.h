#pragma once

// The failure of an operating-system call, as the seam reports it. Callers branch on `kind`;
// `message` is the text for the user and the logs; `code` is the raw system code, kept for tests
// and diagnostics.

#include <cstdint>
#include <string>

#include "core/result.h"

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
  std::string message;

  friend bool operator==(const OsError&, const OsError&) = default;
};

template <class T>
using OsResult = Result<T, OsError>;

inline Err<OsError> os_error(OsErrorKind kind, std::uint32_t code, std::string message) {
  return Err<OsError>{OsError{kind, code, std::move(message)}};
}

}  // namespace quellmark::platform
