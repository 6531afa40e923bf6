#pragma once

// The two-call size protocol of the calls that fill a caller's buffer: the first call, without
// room, answers the size it needs (failing with ERROR_INSUFFICIENT_BUFFER, or succeeding), the
// second fills room of that size. The caller's call keeps the buffer of its last answer.

#include <cstdint>
#include <functional>

#include "platform/os_error.h"

namespace quellmark::platform::windows {

// One call's answer: its error (0 for success) and the size it reported.
struct SizedAnswer {
  std::uint32_t error = 0;
  std::uint32_t size = 0;
};

// The size the filling call reported, no more than the room it had; 0 when the size query
// reports nothing to read (no second call). A failed call's error otherwise.
OsResult<std::uint32_t> read_at_reported_size(
    const std::function<SizedAnswer(std::uint32_t room)>& call);

}  // namespace quellmark::platform::windows
